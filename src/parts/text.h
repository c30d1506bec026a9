// The lines the part routines type: the invitation and the credits, each
// block kept in the home of the part that types it (part_<name>.cpp) and
// named here for the data check, the generators and the release tool. Every
// line uses only the characters of the glyph table, the space and "_"; the
// event, the place and the crew are made up for the demo.
#pragma once

extern const char* const text_trench[20];      // id 3: 11 lines, a gap, 9 lines
extern const char* const text_wire[11];        // id 8, typed one after another
extern const char* const (&text_wire_solid)[11];  // id 9: the second version of id 8's text, shown complete
extern const char* const text_posters[18];     // id 10
extern const char* const text_hall_day[6];     // id 12: one line per entry, chosen by param3 = 1..6
extern const char* const text_sparks[13];      // id 16: 7 lines, a gap, 6 lines
extern const char* const text_credit_roles[4]; // id 13: role labels
extern const char* const text_credit_names[5]; // id 13: names
