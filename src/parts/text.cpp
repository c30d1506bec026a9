// The words of the invitation and the credits. The event, the place and the
// crew are made up for the demo. Only the glyph set is used (a-z, 0-9,
// . , ' - ! ? space _) and every line fits the screen at the x where its
// routine types it (tests/content checks both).
#include "parts/text.h"

// Id 3, over the trench: what, when, where (typed from e = 15200 on).
const char* const text_trench[20] = {
    "korvax proudly invites you to",
    "solstara 2006",
    "the midsummer demo party on solstara isle",
    "three days and two very short nights",
    "from friday the 23rd to sunday the 25th of june",
    "when the sun hardly sets at all",
    "bring your machine and your friends",
    "and your best unreleased productions",
    "the old ferry hall opens friday at noon",
    "with power, network and a big screen",
    "for everyone who makes things run",
    // the second block, after one line of space
    "getting there",
    "ferries leave the mainland pier every hour",
    "the crossing takes forty minutes",
    "a shuttle bus waits on the island side",
    "sleeping area inside the hall",
    "or bring a tent to the meadow behind it",
    "hot food and cold drinks all night",
    "the sauna is open on saturday",
    "read on, there is more to come...",
};

// Id 8, over the wire city: the competitions, one line every 7000.
const char* const text_wire[11] = {
    "the competitions",
    "pc demo, max 64 megabytes",
    "pc intro, 64 kilobytes",
    "pc intro, 4 kilobytes",
    "oldschool demo, any machine",
    "wild demo, anything goes",
    "executable music, 32 kb",
    "tracked and streamed music",
    "pixel and rendered graphics",
    "photo and fast compos",
    "prizes for the top three!",
};

// Id 9: the same list, standing complete. The very lines of id 8, so the
// list keeps its layout when the city turns solid.
const char* const (&text_wire_solid)[11] = text_wire;

// Id 10, over the poster sphere: how to take part.
const char* const text_posters[18] = {
    "how to take part",
    "hand in your entries before saturday 18.00",
    "over the party network or on a memory stick",
    "at the compo desk right next to the stage",
    "every entry needs a title and a group name",
    "and a short note for the big screen crew",
    "remote entries are welcome too",
    "just ask the organizers for an upload slot",
    "voting runs on the party network",
    "one visitor, one ticket, one vote",
    "results and prize giving on sunday at noon",
    "tickets are sold at the door only",
    "25 for the weekend, 15 for a single day",
    "kids under twelve get in for free",
    "no smoking inside the hall",
    "no drinks next to the compo machines",
    "be kind, help each other, have fun",
    "see you on the island!",
};

// Id 12, over the hall by day: one line per entry, chosen by param3 = 1..6.
// The timeline shows the first three, two bars each, so they say it all;
// the last three are shorter lines for a day of one bar a line.
const char* const text_hall_day[6] = {
    "the ferry hall, a short walk from the pier",
    "two hundred seats, a big screen, a beach, a barbecue",
    "daylight until midnight, and then the sun goes down...",
    "a sandy beach right behind the building",
    "barbecue on the terrace saturday night",
    "and then the sun goes down...",
};

// Id 16, over the sparks (typed at x = 0.01, the right half of the screen).
const char* const text_sparks[13] = {
    "what to bring",
    "your computer and a screen",
    "headphones, please",
    "a power strip with three sockets",
    "a network cable, ten metres long",
    "a sleeping bag and a towel",
    "your friends and a good mood",
    // one line of space
    "what we bring",
    "a fast network and steady power",
    "a huge screen and a big sound",
    "coffee all day and all night",
    "a live act on saturday night",
    "and a sunrise you won't forget",
};

// Id 13: role labels at y -0.42, -0.49, -0.56, -0.70 ...
const char* const text_credit_roles[4] = {
    "code",
    "music",
    "graphics",
    "organized by",
};

// ... and names at -0.42, -0.49, -0.56, -0.63, -0.70 (graphics has two).
const char* const text_credit_names[5] = {
    "nimbra",
    "ossik",
    "tealwyn",
    "quarn",
    "the solstara crew",
};
