/*
 * ErrorState keeps its last-error text under its mutex, and ReportError either stores a text there
 * when errors are collected or shows it in a message box with a caption from the catalogue.
 */
#include "support/errors.h"

#include "platform/debug_output.h"
#include "support/message_ids.h"
#include "support/message_text.h"

std::string ErrorState::LastErrorText() const {
    std::lock_guard guard(mutex_);
    return lastErrorText_;
}

void ErrorState::SetLastErrorText(std::string_view text) {
    std::lock_guard guard(mutex_);
    lastErrorText_.assign(text);
}

int ErrorState::ReportError(const char *text) {
    if (text == nullptr)
        text = "";
    // Collecting is checked first, so a collected error is never shown, whatever noMessageBoxes
    // says.
    if (collectErrors.load()) {
        SetLastErrorText(text);
        return 0;
    }
    char caption[kMessageBufferSize];
    FormatCatalogueMessage(caption, static_cast<int>(sizeof caption), msg::kErrorCaption);
    if (!noMessageBoxes.load())
        platform::ShowMessageBox(text, caption);
    return 0;
}
