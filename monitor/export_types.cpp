// Every export has exactly the function-pointer type that the header gives hosts for it:
// a host that binds the exports with these types calls what the library defines, and a
// signature changed on one side only does not build.
#include "include/dbgauge.h"

#include <type_traits>

// decltype(&InitMonitor) is the exact pointer-to-function type. is_same_v needs every parameter,
// the return type and, from C++17, noexcept to match. InitMonitor's two unnamed uintptr_t
// parameters are unused in its body, yet they are part of that type.
static_assert(std::is_same_v<decltype(&InitMonitor), InitMonitorFn>);
// In C++ a (void) parameter list is the same type as an empty one, so TerminateMonitorFn may be
// written either way.
static_assert(std::is_same_v<decltype(&TerminateMonitor), TerminateMonitorFn>);
static_assert(std::is_same_v<decltype(&SetLoginInfo), SetLoginInfoFn>);
static_assert(std::is_same_v<decltype(&MeasurementAdded), MeasurementAddedFn>);
static_assert(std::is_same_v<decltype(&BrowseMonitor), BrowseMonitorFn>);
static_assert(std::is_same_v<decltype(&GetNumberOfObjects), GetNumberOfObjectsFn>);
static_assert(std::is_same_v<decltype(&GetObjectById), GetObjectByIdFn>);
static_assert(std::is_same_v<decltype(&GetNumberOfCounters), GetNumberOfCountersFn>);
static_assert(std::is_same_v<decltype(&GetCounterById), GetCounterByIdFn>);
static_assert(std::is_same_v<decltype(&GetNumberOfInstances), GetNumberOfInstancesFn>);
static_assert(std::is_same_v<decltype(&GetInstanceById), GetInstanceByIdFn>);
static_assert(std::is_same_v<decltype(&GetCounterDescription), GetCounterDescriptionFn>);
static_assert(std::is_same_v<decltype(&CancelAdd), CancelAddFn>);
static_assert(std::is_same_v<decltype(&SetMonitorRate), SetMonitorRateFn>);
static_assert(std::is_same_v<decltype(&FreeMonitorStringAllocation), FreeMonitorStringAllocationFn>);
// ActivateMeasurement takes errorTextSize as int, while InitMonitor takes unsigned. If
// ActivateMeasurementFn were written with unsigned, this line would stop the build even though a
// call through it might still compile on the host's side.
static_assert(std::is_same_v<decltype(&ActivateMeasurement), ActivateMeasurementFn>);
static_assert(std::is_same_v<decltype(&DeActivateMeasurement), DeActivateMeasurementFn>);
static_assert(std::is_same_v<decltype(&GetNewData), GetNewDataFn>);
static_assert(std::is_same_v<decltype(&GetMeasurementsCollection), GetMeasurementsCollectionFn>);
static_assert(std::is_same_v<decltype(&GetMeasurementsCollectionEx), GetMeasurementsCollectionExFn>);
static_assert(std::is_same_v<decltype(&GetUserDataStr), GetUserDataStrFn>);
static_assert(std::is_same_v<decltype(&PrepareXmlCountersEx), PrepareXmlCountersExFn>);
// Taking &Name needs exactly one declaration of that name: an overload added beside any of these
// exports makes the expression ambiguous, and the build stops here as well.
static_assert(std::is_same_v<decltype(&tss_init_monitor), tss_init_monitorFn>);
static_assert(std::is_same_v<decltype(&tss_terminate_monitor), tss_terminate_monitorFn>);
static_assert(std::is_same_v<decltype(&tss_get_browse_data), tss_get_browse_dataFn>);
static_assert(std::is_same_v<decltype(&tss_get_new_data), tss_get_new_dataFn>);
static_assert(std::is_same_v<decltype(&tss_release_buffer), tss_release_bufferFn>);
static_assert(std::is_same_v<decltype(&TestMachine), TestMachineFn>);
