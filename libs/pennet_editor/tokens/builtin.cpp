// The built-in theme: the look whenever no outside theme file is named, and until one reads cleanly.
#include "pennet_editor/tokens.h"

namespace pennet_editor::tokens {

const std::string_view kBuiltin =
    R"toml(# The look of Pennet: every colour it draws with, and the sizes and timings a theme can
# change; sizes are logical pixels. The paddings, gaps, corners and icons no key names are
# layout constants of the view. Every key is required: a theme file with a key misspelt or
# missing is refused as a whole, and the last good values stay on screen until it is fixed.
#
# The rules: the page is ink on white, and colour only ever means an agent is here.
# No near-whites and no tinted greys: a surface is pure white or a clearly neutral grey.

[color]
background = "#ffffff"
sidebar = "#ffffff"
panel = "#f5f5f5"
text = "#111111"
muted = "#6b6b6b"
line = "#00000014"
hover = "#0000000d"
accent = "#111111"
on_accent = "#ffffff"
selection = "#facc1566"
focus = "#11111166"
found = "#fde68a"
found_current = "#fbbf24"
# Marks what changed in a file while you were away, when no agent did it.
changed = "#9a9a9a"
# Revealed Markdown syntax is `muted` at this opacity.
marker_opacity = 0.75
link_underline_opacity = 0.5

[font]
body = ".SystemUIFont"
# Empty means the platform default chosen by the UI kit.
mono = ""
ui = ""

[page]
column = 620.0
side = 60.0
top = 24.0
# Room kept to the right of the text for agents' notes while any are in the document;
# the two are then centred together. With no agents the text is centred alone.
margin = 326.0

[header]
height = 46.0
text = 13.0
pad = 20.0
# Clears the window buttons when the sidebar is closed.
inset_closed = 84.0

[text]
body = 16.0
body_line = 1.625
h1 = 34.0
h2 = 24.0
h3 = 20.0
h4 = 17.0
h5 = 16.0
h6 = 16.0
heading_line = 1.26
heading_weight = 700.0
bold_weight = 650.0
code = 13.5
code_line = 1.55
table = 14.0
table_line = 1.5
underline = 1.0

# Space above each kind of block.
[space]
h1_above = 30.0
h2_above = 26.0
heading_above = 20.0
block_above = 12.0
list_above = 4.0
box_pad = 12.0
list_indent = 26.0
quote_indent = 18.0

[code]
inset = 16.0
radius = 9.0

[quote]
bar = 2.0
bar_offset = 2.0

[table]
cell_x = 16.0
cell_y = 4.5
cell_min = 56.0
radius = 9.0
rule = 1.0
# A soft block with one rule under the header, as wide as the text.
fill = true
row_rules = false
column_rules = false
full_width = true
header_size = 12.0
header_weight = 400.0
header_muted = true
# The ring around the cell being edited.
focus = 1.5
focus_radius = 4.0

[rule]
thickness = 1.0

[task]
size = 14.0
offset = 24.0
radius = 4.0
tick = 11.0
# Finished tasks read as finished: muted and struck through.
done_muted = true

[gutter]
gap = 8.0
mono = 12.0

[caret]
width = 2.0
# Fraction of the line height, centred on the line.
height = 0.76
nudge = 0.5

[embed]
# Width over height.
aspect = 1.56
caption_gap = 6.0
radius = 9.0
message = 14.0
message_line = 20.0

[sidebar]
width = 248.0
# Clears the window buttons.
top = 40.0
pad_x = 8.0
pad_bottom = 12.0
gap = 8.0
radius = 7.0
header_text = 14.0
switch_text = 12.0
row_height = 30.0
row_text = 13.0
row_left = 4.0
indent = 12.0
chevron = 14.0
chevron_gap = 4.0
doc_height = 48.0
doc_pad = 10.0
doc_title = 13.0
doc_meta = 12.0
outline_row = 28.0
outline_left = 10.0
outline_gap = 2.0
note_text = 12.0
action_height = 26.0

[find]
top = 8.0
right = 16.0
radius = 9.0
pad_left = 8.0
pad_right = 4.0
pad_y = 4.0
gap = 4.0
input = 220.0
status = 64.0
status_text = 12.0
chip = 26.0
chip_text = 13.0
chip_radius = 6.0

[banner]
pad_x = 20.0
pad_y = 4.0
gap = 8.0
text = 12.5
chip_height = 26.0
chip_pad = 12.0
chip_text = 12.5
chip_radius = 6.0

[slash]
width = 640.0
list = 300.0
row = 46.0
radius = 12.0
icon = 28.0
icon_radius = 6.0
title = 13.5
note = 12.0
preview = 12.5
preview_line = 20.0
# Rows shown before the list scrolls.
visible = 6

[toolbar]
button = 28.0
height = 26.0
radius = 9.0
text = 13.0
gap_above = 8.0

[menu]
radius = 9.0
pad = 5.0
row = 30.0
text = 13.0
hint = 12.0

[quick]
width = 600.0
top = 76.0
radius = 12.0
input = 52.0
input_text = 16.0
row = 40.0
text = 14.0
detail = 12.0
# Results shown at once.
visible = 8

[format]
button = 28.0
gap = 2.0
text = 13.0
icon = 15.0

[agents]
# Handed out in order. Different in lightness as well as hue.
colors = ["#c2410c", "#1d4ed8", "#7e22ce", "#0f766e", "#a16207", "#be185d"]
rail = 2.0
rail_offset = 18.0
waiting_offset = 23.0
note_width = 290.0
note_gap = 16.0
note_text = 12.5
note_line = 18.0
chip_text = 12.0

[motion]
# Time for one on or off phase of the caret; 0 keeps it solid.
caret_blink_ms = 530.0
# How long the caret stays solid after it moves, before blinking starts.
caret_hold_ms = 500.0
# Fade-in for syntax that appears as the caret enters it; 0 shows it at once.
reveal_fade_ms = 0.0
)toml";

}  // namespace pennet_editor::tokens
