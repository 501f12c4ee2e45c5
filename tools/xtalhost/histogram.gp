# The fs of the Monte Carlo runs that `xtalhost simulate --runs-csv` writes,
# as a histogram of their offset from fs at tolerance 0 (the instance without
# variation), in %; the entry's Fnom and its fL at tolerance 0 marked where
# they are given.
#   gnuplot -e "csv='runs.csv'; png='fs-histogram.png'; title='...'" histogram.gp
#   gnuplot -e "csv='runs.csv'; png='fs-histogram.png'; title='...'; fs0=...; fnom=...; fl=..." histogram.gp
# fs0, fnom and fl (Hz) are the file's "# fs_at_tolerance_0_hz", "# fnom_hz" and
# "# fl_at_tolerance_0_hz" lines; `terminal` replaces the PNG terminal.
if (!exists("terminal")) terminal = 'pngcairo size 1000,600 font "sans,10"'
set terminal @terminal
set output png
set datafile separator ","
set datafile commentschars "#"
set title title noenhanced
set xlabel "fs − fs at tolerance 0 (%)"
set ylabel "runs"
set grid ytics
set style fill solid 0.6 border linecolor "navy"
# The marks' names stand on a white box in front of the bars.
set style textbox opaque noborder
bins = 40
# The header line reads as no number and is passed over.
stats csv using ($5 / 1e4) nooutput
width = (STATS_max - STATS_min) / bins
width = width > 0 ? width : 1
bin(x) = STATS_min + width * (floor((x - STATS_min) / width) + 0.5)
set boxwidth width
low = STATS_min - width
high = STATS_max + width
# A mark: a dashed line at the frequency's offset from fs at tolerance 0, named.
percent(f) = (f / fs0 - 1) * 100
mark(n, f, name, at) = sprintf( \
  "set arrow %d from first %.12g, graph 0 to first %.12g, graph 1 nohead front dashtype 2 linewidth 2 linecolor '%s'; " . \
  "set label %d '%s %.3f Hz' at first %.12g, graph %g left offset 2,0 front boxed textcolor '%s'", \
  n, percent(f), percent(f), n == 1 ? "dark-red" : "dark-green", n, name, f, percent(f), at, \
  n == 1 ? "dark-red" : "dark-green")
if (exists("fs0") && exists("fnom")) { eval mark(1, fnom, "Fnom", 0.95); low = percent(fnom) < low ? percent(fnom) - width : low; high = percent(fnom) > high ? percent(fnom) + width : high }
if (exists("fs0") && exists("fl")) { eval mark(2, fl, "fL", 0.88); low = percent(fl) < low ? percent(fl) - width : low; high = percent(fl) > high ? percent(fl) + width : high }
set xrange [low : high]
plot csv using (bin($5 / 1e4)):(1.0) smooth frequency with boxes linecolor "navy" notitle
