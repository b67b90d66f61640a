// A Windows host whose own exception class derives from the exported CPtBaseException,
// linked against dbgauge.dll's import library as such a host is: the loader resolves the
// class's members, virtual table and type information from the DLL. It throws and catches
// through the base class, copies, assigns and deletes through a base pointer, printing one
// line per fault; exit status 0 only when everything behaved. The ABI suite starts it.
#include "include/dbgauge.h"

#include <cstdio>
#include <cstring>
#include <typeinfo>

namespace {

int faults = 0;
int destroyed = 0;

void Expect(bool condition, const char *what) {
    if (!condition) {
        std::printf("fault: %s\n", what);
        ++faults;
    }
}

class HostError : public CPtBaseException {
public:
    explicit HostError(const char *text) {
        std::strncpy(text_, text, sizeof text_ - 1);
    }
    HostError(const HostError &source) : CPtBaseException(source) {
        std::memcpy(text_, source.text_, sizeof text_);
    }
    HostError &operator=(const HostError &source) {
        CPtBaseException::operator=(source);
        std::memcpy(text_, source.text_, sizeof text_);
        return *this;
    }
    ~HostError() override { ++destroyed; }
    char *GetErrorText() override { return text_; }

private:
    char text_[64] = "";
};

} // namespace

int main() {
    try {
        throw HostError("disk full");
    } catch (CPtBaseException &error) {
        // operator char* is the DLL's, calling the host's GetErrorText through the table.
        Expect(std::strcmp(static_cast<char *>(error), "disk full") == 0,
               "operator char* gives the derived class's text");
        Expect(dynamic_cast<HostError *>(&error) != nullptr,
               "the caught base is the thrown class (type information)");
        Expect(typeid(error) == typeid(HostError), "typeid of the caught base");
    } catch (...) {
        Expect(false, "a HostError is caught as a CPtBaseException");
    }

    HostError first("first"), second("second");
    HostError copy(first);
    Expect(std::strcmp(static_cast<char *>(copy), "first") == 0, "a copy keeps its text");
    first = second;
    Expect(std::strcmp(static_cast<char *>(first), "second") == 0, "an assignment copies");

    const int before = destroyed;
    CPtBaseException *owned = new HostError("owned");
    delete owned;
    Expect(destroyed == before + 1, "deleting through the base runs the derived destructor");

    std::printf("%s\n", faults == 0 ? "CPtBaseException behaved" : "CPtBaseException faulty");
    return faults == 0 ? 0 : 1;
}
