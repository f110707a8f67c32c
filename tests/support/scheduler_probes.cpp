/*
 * Binds probe methods to the strings by which tests schedule or start them.
 */
#include "support/scheduler_probes.h"

namespace mv::test {

MV_REGISTER(TimedProbe, c) {
  c.op("tick", &TimedProbe::tick).op("tock", &TimedProbe::tock).op("boom", &TimedProbe::boom);
}

MV_REGISTER(RoutineProbe, c) { c.op("startedByName", &RoutineProbe::startedByName); }

}  // namespace mv::test
