# The fs of the Monte Carlo runs that `xtalhost simulate --runs-csv` writes,
# as a histogram of their offset from the nominal fs (tolerance 0), in %.
#   gnuplot -e "csv='runs.csv'; png='fs-histogram.png'; title='...'" histogram.gp
set terminal pngcairo size 1000,600 font "sans,10"
set output png
set datafile separator ","
set title title noenhanced
set xlabel "fs − nominal fs (%)"
set ylabel "runs"
set grid ytics
set style fill solid 0.6 border linecolor "navy"
bins = 40
stats csv using ($5 / 1e4) skip 1 nooutput
width = (STATS_max - STATS_min) / bins
width = width > 0 ? width : 1
bin(x) = STATS_min + width * (floor((x - STATS_min) / width) + 0.5)
set boxwidth width
set xrange [STATS_min - width : STATS_max + width]
plot csv using (bin($5 / 1e4)):(1.0) skip 1 smooth frequency with boxes linecolor "navy" notitle
