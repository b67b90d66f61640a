/* A program that links libdbgauge directly, built from an installation by pkg-config or
 * by find_package(dbgauge). It checks that the header's version macros agree, starts and
 * stops the monitor, and prints the version and the file of the library it runs with. */
#include <dbgauge.h>

#include <stdio.h>
#include <string.h>

static void DBG_STDCALL IgnoreHostCall(char *buffer, uintptr_t hostValue) {
    (void)buffer;
    (void)hostValue;
}

/* The path of the mapped file whose name holds "libdbgauge.so", or "" when none is. */
static void LoadedLibrary(char *path, size_t size) {
    char line[4096];
    FILE *maps = fopen("/proc/self/maps", "r");
    path[0] = '\0';
    if (maps == NULL)
        return;
    while (fgets(line, sizeof line, maps) != NULL) {
        char *file = strchr(line, '/');
        if (file != NULL && strstr(file, "libdbgauge.so") != NULL) {
            file[strcspn(file, "\n")] = '\0';
            snprintf(path, size, "%s", file);
            break;
        }
    }
    fclose(maps);
}

int main(void) {
    char composed[64];
    char text[1024] = "";
    char loaded[4096];
    int flag = 0;
    int status;

    snprintf(composed, sizeof composed, "%d.%d.%d", DBGAUGE_VERSION_MAJOR, DBGAUGE_VERSION_MINOR,
             DBGAUGE_VERSION_PATCH);
    if (strcmp(composed, DBGAUGE_VERSION) != 0) {
        fprintf(stderr, "DBGAUGE_VERSION is \"%s\", the version macros give %s\n",
                DBGAUGE_VERSION, composed);
        return 1;
    }
    status = InitMonitor(0, 0, IgnoreHostCall, 0, &flag, text, sizeof text);
    if (status != 0) {
        fprintf(stderr, "InitMonitor returned %d: %s\n", status, text);
        return 1;
    }
    /* The host paces its own pulls: the library keeps its configured rate and says so. */
    status = SetMonitorRate(1);
    if (status != -1) {
        fprintf(stderr, "SetMonitorRate returned %d, not -1\n", status);
        TerminateMonitor();
        return 1;
    }
    status = TerminateMonitor();
    if (status != 0) {
        fprintf(stderr, "TerminateMonitor returned %d\n", status);
        return 1;
    }
    LoadedLibrary(loaded, sizeof loaded);
    printf("dbgauge %s\n", DBGAUGE_VERSION);
    printf("library %s\n", loaded);
    return 0;
}
