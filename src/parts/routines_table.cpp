// The part routines by id. Ids without a routine stay null and draw nothing.
#include "parts/parts.h"
#include "parts/part_common.h"

PartRoutine part_routines[17] = {
    nullptr,         part_routine_1,  part_routine_2,  part_routine_3,  nullptr,         part_routine_5,
    part_routine_6,  part_routine_7,  part_routine_8,  part_routine_9,  part_routine_10, part_routine_11,
    part_routine_12, part_routine_13, part_routine_14, part_routine_15, part_routine_16,
};
