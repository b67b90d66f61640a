/*
 * Creates the module's alternate API state on first use, and empties its lists flag and activated
 * items once the release count has moved.
 */
#include "tss/alternate_api_state.h"

#include <memory>

AlternateApiState &AlternateApi(Module &module) {
    if (!module.alternateApi)
        module.alternateApi = std::make_unique<AlternateApiState>();
    auto &api = static_cast<AlternateApiState &>(*module.alternateApi);
    const uint64_t releases = module.sessionReleases.load();
    if (api.recordedAtRelease != releases) {
        api.recordedAtRelease = releases;
        api.listsLoaded = false;
        api.activatedItems.clear();
    }
    return api;
}
