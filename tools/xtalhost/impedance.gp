# The impedance of one crystal instance around its resonances, from the sweep
# that `xtalhost simulate --sweep` writes: log |Z| and phase against frequency,
# with the series (fs) and parallel (fp) resonance marked.
#   gnuplot -e "csv='impedance.csv'; png='impedance.png'; fs=...; fp=...; title='...'" impedance.gp
set terminal pngcairo size 1000,600 font "sans,10"
set output png
set datafile separator ","
set datafile commentschars "#"
set key top right
set title title noenhanced
set xlabel "frequency − fs (kHz)"
set ylabel "|Z| (Ω)"
set logscale y
set format y "10^{%L}"
set y2label "phase (°)"
set y2range [-100:100]
set y2tics 45
set ytics nomirror
set grid xtics ytics
# The x range is the data's own.
set autoscale xfix
set arrow 1 from first 0, graph 0 to first 0, graph 1 nohead dashtype 2 linecolor "gray40"
set arrow 2 from first (fp - fs) / 1e3, graph 0 to first (fp - fs) / 1e3, graph 1 nohead dashtype 2 linecolor "gray40"
set label 1 sprintf("fs %.3f Hz", fs) at first 0, graph 0.3 right offset -1,0
set label 2 sprintf("fp %.3f Hz", fp) at first (fp - fs) / 1e3, graph 0.8 left offset 1,0
plot csv using (($1 - fs) / 1e3):2 skip 1 with lines linewidth 2 linecolor "navy" title "|Z|", \
     csv using (($1 - fs) / 1e3):3 skip 1 axes x1y2 with lines linecolor "dark-orange" title "phase"
