// The glyph table and the text writer.
#pragma once

// Fills the glyph table (start of the program).
void font_init_table();
