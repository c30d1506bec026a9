// The part routines by id. Ids without a routine stay null and draw nothing.
#include "parts/parts.h"

PartRoutine part_routines[17] = {};
