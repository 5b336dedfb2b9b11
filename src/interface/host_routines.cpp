/*
 * Fills every slot with the no-op, leaving the user words alone.
 */
#include "interface/host_routines.h"

namespace gemimg {

void resetRoutines(HostRoutines &routines) {
    for (VwRoutine &slot : routines.slots)
        slot = noOpRoutine();
}

} // namespace gemimg
