/* dbgauge: the monitor plug-in's exported interface.
 *
 * A load-test controller (the host) loads libdbgauge.so with dlopen and calls these
 * functions through their C names. Every export is a plain C function; opaque host
 * values are uintptr_t so that a 64-bit host can pass a pointer, while counts, sizes
 * and results stay 32-bit. Records keep fixed byte layouts, pinned below.
 *
 * Conventions of every call:
 *
 * Binding   Each export has a function-pointer type NAMEFn (InitMonitorFn, ...) for a
 *           host that binds it with dlsym; the library is built against these types, so
 *           a host that uses them cannot drift from the library's signatures.
 * Order     InitMonitor first; TerminateMonitor last (it stops the sampling thread and
 *           releases everything). Calls before InitMonitor fail, count nothing or return
 *           null. InitMonitor again without TerminateMonitor first terminates.
 * Threads   Any host thread may call; InitMonitor and TerminateMonitor wait until no
 *           other call is inside the library, cancelling the statements those calls wait
 *           for. Value callbacks come from the library's sampling thread (or from the
 *           host's own thread inside GetNewData); the host callback from the thread that
 *           called BrowseMonitor. A callback may call any export except InitMonitor and
 *           TerminateMonitor, which refuse there with -1.
 * Buffers   A buffer the host passes with its size (errorText, errorBuffer) receives at
 *           most size - 1 characters and a terminator; a longer text is cut. A buffer
 *           without a size (BrowseMonitor's message) receives at most 1024 bytes.
 *           Logon strings hold at most 1024 bytes; a longer logon is refused.
 * Memory    Strings and arrays the library hands out are malloc blocks the host owns:
 *           release browse strings, the browse records and XML results with
 *           FreeMonitorStringAllocation (or free), tss_ texts with tss_release_buffer. The library keeps no pointer the
 *           host passed after the call returns, except callbacks and their contexts
 *           until the measurement is deactivated or the monitor terminated.
 * Results   0 is success and -1 failure, unless a function says otherwise (GetNewData's
 *           1, GetUserDataStr's 1, PrepareXmlCountersEx's 1, the tss_ booleans). A
 *           failure's text is in errorText when the call has one, else in the last-error
 *           text. No text the library writes holds a password.
 */
#ifndef DBGAUGE_H
#define DBGAUGE_H

/* The library's version. The installed file is libdbgauge.so.MAJOR.MINOR.PATCH and its
 * soname libdbgauge.so.MAJOR: MAJOR changes only when an export or a record layout below
 * changes incompatibly. The build refuses to configure when these differ from the
 * project's version. */
#define DBGAUGE_VERSION_MAJOR 1
#define DBGAUGE_VERSION_MINOR 0
#define DBGAUGE_VERSION_PATCH 0
#define DBGAUGE_VERSION "1.0.0"

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(__cplusplus)
#define DBG_EXTERN_C extern "C"
#else
#define DBG_EXTERN_C
#endif

/* The host's callbacks use the standard-call convention on 32-bit Windows; on x86_64
 * there is only one calling convention, so the macro is empty. The exports are plain C
 * functions; the Windows DLL lists them in its module-definition file. */
#if defined(_WIN32) && !defined(_WIN64)
#define DBG_STDCALL __stdcall
#else
#define DBG_STDCALL
#endif
#if defined(_WIN32)
#define DBG_EXPORT DBG_EXTERN_C
#define DBG_EXPORT_CLASS
#else
#define DBG_EXPORT DBG_EXTERN_C __attribute__((visibility("default")))
#define DBG_EXPORT_CLASS __attribute__((visibility("default")))
#endif

/* A sample as the host receives it. Kind 0 carries a value, kind 1 a rate per second
 * between two sample times. Bytes 4 to 7 are never written. */
typedef struct ValueRecord {
    int32_t kind;            /* 0: value, 1: rate */
    int32_t unused;
    int32_t seconds;         /* kind 0: sample time; kind 1: previous sample time */
    int32_t microseconds;
    union {
        double value;        /* kind 0 */
        struct {
            int32_t seconds; /* kind 1: current sample time */
            int32_t microseconds;
        } current;
    } u;
    double rate;             /* kind 1 */
} ValueRecord;

/* One picked measurement handed back by BrowseMonitor. */
typedef struct BrowseRecord {
    char valueString[512];
    char presentationName[512];
    char description[1024];
    char logonString[512];
    int32_t three;           /* always 3 */
    char connectionLogon[1024];
    int32_t isRate;
} BrowseRecord;

/* One logon parameter of the tss_ API: "server", "usr", "pwd" (any case). */
typedef struct TssParameter {
    const char *name;
    const char *value;
} TssParameter;

/* One item of a tss_ value request. */
typedef struct TssValueItem {
    const char *name;        /* in */
    double value;            /* out */
    char *errorText;         /* out, allocated by the library, freed by tss_release_buffer */
} TssValueItem;

typedef void(DBG_STDCALL *HostCallback)(char *buffer, uintptr_t hostValue);
typedef void(DBG_STDCALL *ValueCallback)(ValueRecord record, const char *errorText,
                                         uintptr_t context);

/* The records' byte layouts, checked by every compiler that reads this header: the same
 * offsets on 32-bit and 64-bit systems, except the pointers of TssParameter and
 * TssValueItem, which are 4 bytes on 32-bit Windows (i686) and 8 on 64-bit systems. */
#if defined(__cplusplus)
#define DBG_LAYOUT(condition, text) static_assert(condition, text)
#else
#define DBG_LAYOUT(condition, text) _Static_assert(condition, text)
#endif
DBG_LAYOUT(sizeof(ValueRecord) == 32, "ValueRecord is 32 bytes");
DBG_LAYOUT(offsetof(ValueRecord, kind) == 0, "ValueRecord.kind at 0");
DBG_LAYOUT(offsetof(ValueRecord, unused) == 4, "ValueRecord bytes 4 to 7 unused");
DBG_LAYOUT(offsetof(ValueRecord, seconds) == 8, "ValueRecord.seconds at 8");
DBG_LAYOUT(offsetof(ValueRecord, microseconds) == 12, "ValueRecord.microseconds at 12");
DBG_LAYOUT(offsetof(ValueRecord, u) == 16, "ValueRecord value at 16");
DBG_LAYOUT(offsetof(ValueRecord, u.current.seconds) == 16, "current seconds at 16");
DBG_LAYOUT(offsetof(ValueRecord, u.current.microseconds) == 20, "current microseconds at 20");
DBG_LAYOUT(offsetof(ValueRecord, rate) == 24, "ValueRecord.rate at 24");
DBG_LAYOUT(sizeof(BrowseRecord) == 3592, "BrowseRecord is 3592 bytes");
DBG_LAYOUT(offsetof(BrowseRecord, valueString) == 0, "value string at 0");
DBG_LAYOUT(offsetof(BrowseRecord, presentationName) == 512, "presentation name at 512");
DBG_LAYOUT(offsetof(BrowseRecord, description) == 1024, "description at 1024");
DBG_LAYOUT(offsetof(BrowseRecord, logonString) == 2048, "logon string at 2048");
DBG_LAYOUT(offsetof(BrowseRecord, three) == 2560, "constant 3 at 2560");
DBG_LAYOUT(offsetof(BrowseRecord, connectionLogon) == 2564, "connection logon at 2564");
DBG_LAYOUT(offsetof(BrowseRecord, isRate) == 3588, "rate flag at 3588");
DBG_LAYOUT(sizeof(TssValueItem) == 24, "TssValueItem is 24 bytes");
DBG_LAYOUT(offsetof(TssValueItem, name) == 0, "TssValueItem.name at 0");
DBG_LAYOUT(offsetof(TssValueItem, value) == 8, "TssValueItem.value at 8");
DBG_LAYOUT(offsetof(TssValueItem, errorText) == 16, "TssValueItem.errorText at 16");
DBG_LAYOUT(offsetof(TssParameter, name) == 0, "TssParameter.name at 0");
#if defined(_WIN32) && !defined(_WIN64)
/* i686: 32-bit pointers and host values; a double is 8-aligned inside records. */
DBG_LAYOUT(sizeof(void *) == 4 && sizeof(uintptr_t) == 4, "32-bit pointers on i686");
DBG_LAYOUT(sizeof(TssParameter) == 8, "TssParameter is 8 bytes on i686");
DBG_LAYOUT(offsetof(TssParameter, value) == 4, "TssParameter.value at 4 on i686");
DBG_LAYOUT(sizeof(int) == 4 && sizeof(unsigned) == 4 && sizeof(bool) == 1,
           "32-bit results and counts, one-byte booleans on i686");
#else
DBG_LAYOUT(sizeof(TssParameter) == 2 * sizeof(void *), "TssParameter is two pointers");
DBG_LAYOUT(offsetof(TssParameter, value) == sizeof(void *), "TssParameter.value second");
#endif
#undef DBG_LAYOUT

/* Lifecycle. */
DBG_EXPORT int InitMonitor(uintptr_t reserved1, uintptr_t reserved2, HostCallback hostCallback,
                           uintptr_t hostValue, int *outFlag, char *errorText,
                           unsigned errorTextSize);
typedef int (*InitMonitorFn)(uintptr_t reserved1, uintptr_t reserved2,
                             HostCallback hostCallback, uintptr_t hostValue, int *outFlag,
                             char *errorText, unsigned errorTextSize);
DBG_EXPORT int TerminateMonitor(void);
typedef int (*TerminateMonitorFn)(void);

/* Browsing: naming the database, listing what can be measured, picking measurements. */
/* SetLoginInfo refuses (-1, with the text in the last-error text) a logon whose logon
 * string would be longer than 1024 bytes, and ActivateMeasurement such a logon string:
 * no browse record could hand it back whole. */
DBG_EXPORT int SetLoginInfo(const char *user, const char *password, const char *server,
                            const char *extra1, const char *extra2, const char *extra3);
typedef int (*SetLoginInfoFn)(const char *user, const char *password, const char *server,
                              const char *extra1, const char *extra2, const char *extra3);
DBG_EXPORT int MeasurementAdded(const char *object, const char *counter, const char *instance);
typedef int (*MeasurementAddedFn)(const char *object, const char *counter,
                                  const char *instance);
DBG_EXPORT int BrowseMonitor(uintptr_t reserved, const char *logonString, BrowseRecord **records,
                             int *count, char *message);
typedef int (*BrowseMonitorFn)(uintptr_t reserved, const char *logonString,
                               BrowseRecord **records, int *count, char *message);
DBG_EXPORT int GetNumberOfObjects(void);
typedef int (*GetNumberOfObjectsFn)(void);
DBG_EXPORT char *GetObjectById(int index);
typedef char *(*GetObjectByIdFn)(int index);
DBG_EXPORT int GetNumberOfCounters(const char *object);
typedef int (*GetNumberOfCountersFn)(const char *object);
DBG_EXPORT char *GetCounterById(const char *object, int index);
typedef char *(*GetCounterByIdFn)(const char *object, int index);
DBG_EXPORT int GetNumberOfInstances(const char *object);
typedef int (*GetNumberOfInstancesFn)(const char *object);
DBG_EXPORT char *GetInstanceById(const char *object, int index);
typedef char *(*GetInstanceByIdFn)(const char *object, int index);
DBG_EXPORT char *GetCounterDescription(const char *counter);
typedef char *(*GetCounterDescriptionFn)(const char *counter);
DBG_EXPORT void CancelAdd(void);
typedef void (*CancelAddFn)(void);
DBG_EXPORT int SetMonitorRate(int rate);
typedef int (*SetMonitorRateFn)(int rate);
DBG_EXPORT void FreeMonitorStringAllocation(char **place);
typedef void (*FreeMonitorStringAllocationFn)(char **place);

/* Sampling: activating measurements and receiving their values. */
DBG_EXPORT int ActivateMeasurement(const char *valueString, const char *measurementName,
                                   const char *logonString, char *errorText, int errorTextSize,
                                   ValueCallback callback, uintptr_t context);
typedef int (*ActivateMeasurementFn)(const char *valueString, const char *measurementName,
                                     const char *logonString, char *errorText,
                                     int errorTextSize, ValueCallback callback,
                                     uintptr_t context);
DBG_EXPORT int DeActivateMeasurement(const char *valueString, const char *measurementName,
                                     char *errorText, int errorTextSize);
typedef int (*DeActivateMeasurementFn)(const char *valueString, const char *measurementName,
                                       char *errorText, int errorTextSize);
/* A pull of one sample into record: 0 good, 1 inactive, -1 never activated or failed. A
 * failed sample's text is copied into errorBuffer (errorBufferSize bytes, cut and
 * terminated; nothing when null or 0); otherwise errorBuffer is untouched. */
DBG_EXPORT int GetNewData(const char *valueString, const char *measurementName,
                          ValueRecord *record, char *errorBuffer, int errorBufferSize);
typedef int (*GetNewDataFn)(const char *valueString, const char *measurementName,
                            ValueRecord *record, char *errorBuffer, int errorBufferSize);

/* XML documents for the host's measurement dialogs. Each call runs on the host's thread,
 * turns message boxes off for good and stores logonString (the host's current logon
 * string) as the browse's. Input texts are UTF-8 (or UTF-16 beginning with a byte-order
 * mark, ending at its first 16-bit NUL; or any encoding the document declares and the
 * reader knows, such as ISO-8859-1). Results are written only on success; the host owns
 * them and releases each with FreeMonitorStringAllocation. Failure texts are cut to
 * errorTextSize - 1 characters plus a terminator.
 *
 * GetMeasurementsCollection: reads userName, password and serverName from propertiesXml
 * (<Properties><prop name="userName"><value>...</value></prop>...</Properties>; a missing
 * property is empty; null reads as ""), logs on as SetLoginInfo does, and writes every
 * object, instance and counter of that database: one "counter" line per (object,
 * instance, counter) with the value string ("id"), name, description and display name.
 * GetMeasurementsCollectionEx writes the compact form: per object its instance list and
 * its counter list. Both end with a monitorData block holding the three logon values.
 * Result: 0, or -1 with the reason in errorText ("Error Loading XML." for a text that is
 * not XML, the logon failure text, ...). */
DBG_EXPORT int GetMeasurementsCollection(const char *logonString, const char *propertiesXml,
                                         char **result, char *errorText, int errorTextSize);
typedef int (*GetMeasurementsCollectionFn)(const char *logonString, const char *propertiesXml,
                                           char **result, char *errorText, int errorTextSize);
DBG_EXPORT int GetMeasurementsCollectionEx(const char *logonString, const char *propertiesXml,
                                           char **result, char *errorText, int errorTextSize);
typedef int (*GetMeasurementsCollectionExFn)(const char *logonString,
                                             const char *propertiesXml, char **result,
                                             char *errorText, int errorTextSize);
/* The logon string of the monitorData block of userDataXml (a collection document, or
 * any document with <PerformanceMonitor><monitorData><prop ...>). Result: 1 with the
 * logon string in *result; 0 with a newly allocated "" in *result when userDataXml is
 * null or empty; 0 with *result untouched when the text is not XML. */
DBG_EXPORT int GetUserDataStr(const char *logonString, const char *userDataXml, char **result);
typedef int (*GetUserDataStrFn)(const char *logonString, const char *userDataXml,
                                char **result);
/* Logs on with the monitor data of countersXml and rewrites it: every "measurement"
 * element below the root (attributes object, instance, counter, desc; each optional)
 * becomes a "counter" element appended to the root element with "id" (the value
 * string), "OnlinePresentationName" and "desc" (the element's own, else the counter's).
 * Measurement elements that are children of the root element are removed. *result is
 * the root element's XML text (no declaration). Result: 0, or 1 with the reason in
 * errorText (the document's error text when its monitor data cannot be read, the logon
 * failure text, ...). The fourth argument is not read. */
DBG_EXPORT int PrepareXmlCountersEx(const char *logonString, const char *countersXml,
                                    char **result, uintptr_t reserved, char *errorText,
                                    int errorTextSize);
typedef int (*PrepareXmlCountersExFn)(const char *logonString, const char *countersXml,
                                      char **result, uintptr_t reserved, char *errorText,
                                      int errorTextSize);
/* The alternate API. The logon travels with each call as parameters "server", "usr" and
 * "pwd" (names in any case; the last of a repeated name counts; a missing one is empty).
 * Every text it hands out (the browse document, error texts) is released with
 * tss_release_buffer. Call it from one host thread at a time.
 *
 * tss_init_monitor: InitMonitor without a host callback, with errors collected in the
 * last-error text instead of being shown; its result, and its failure text in errorText.
 * tss_get_browse_data: logs on and hands out the whole browse tree as one document; on a
 * failed logon *errorCode = -1, *errorText = the logon's text, no document, false.
 * tss_get_new_data: logs on, then for each item in order activates it once (its name is
 * "OBJECT/COUNTER/INSTANCE") and pulls one sample into its value. The first item that
 * fails gets its error text and ends the call (later items are untouched); the result
 * is true when every item got a value. An item that browsing would refuse as a pick is
 * refused alike and never activated. Every error text has the passwords of a connection
 * string or URI masked. */
DBG_EXPORT int tss_init_monitor(uintptr_t reserved, char *errorText, int errorTextSize);
typedef int (*tss_init_monitorFn)(uintptr_t reserved, char *errorText, int errorTextSize);
DBG_EXPORT int tss_terminate_monitor(void);
typedef int (*tss_terminate_monitorFn)(void);
DBG_EXPORT bool tss_get_browse_data(uintptr_t reserved1, uintptr_t reserved2,
                                    const TssParameter *params, unsigned count, char **document,
                                    int *errorCode, char **errorText);
typedef bool (*tss_get_browse_dataFn)(uintptr_t reserved1, uintptr_t reserved2,
                                      const TssParameter *params, unsigned count,
                                      char **document, int *errorCode, char **errorText);
DBG_EXPORT bool tss_get_new_data(uintptr_t reserved1, uintptr_t reserved2,
                                 const TssParameter *params, unsigned count, TssValueItem *items,
                                 int itemCount, int *errorCode, char **errorText);
typedef bool (*tss_get_new_dataFn)(uintptr_t reserved1, uintptr_t reserved2,
                                   const TssParameter *params, unsigned count,
                                   TssValueItem *items, int itemCount, int *errorCode,
                                   char **errorText);
DBG_EXPORT void tss_release_buffer(char *buffer);
typedef void (*tss_release_bufferFn)(char *buffer);

/* The connection test: runs pingdb, beside the host's executable, on logonString and
 * waits for it at most 120 seconds (DBGAUGE_CONNTEST_SECONDS may shorten the limit),
 * killing it at the limit. 0 when the logon works (errorText untouched); -1 with the
 * child's failure text (passwords of a connection string masked) or the test's own
 * message in errorText (errorTextSize bytes, cut and terminated); never the logon string.
 * A logon string longer than 1024 bytes is refused. Blocks the calling thread; its
 * messages come from the catalogue that InitMonitor registers. Any number of tests may
 * run at once on different threads. */
DBG_EXPORT int TestMachine(uintptr_t reserved, const char *logonString, char *errorText,
                           int errorTextSize);
typedef int (*TestMachineFn)(uintptr_t reserved, const char *logonString, char *errorText,
                             int errorTextSize);

#if defined(__cplusplus)
/* Abstract exception base for the host's own exception classes. Nothing in the library
 * creates or throws one. The Windows DLL exports its members, virtual table and type
 * information under GCC's names: a host built with mingw-w64 derives from it. */
class DBG_EXPORT_CLASS CPtBaseException {
public:
    CPtBaseException();
    CPtBaseException(const CPtBaseException &source);
    virtual ~CPtBaseException();
    virtual char *GetErrorText() = 0;
    CPtBaseException &operator=(const CPtBaseException &source);
    operator char *();
};
#endif

#endif /* DBGAUGE_H */
