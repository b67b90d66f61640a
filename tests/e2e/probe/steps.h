// Every step of the probe, grouped by the file that holds it; main.cpp maps the names the
// tests use to these functions.
#pragma once

#include "tests/e2e/probe/probe.h"

namespace probe {

// lifecycle_steps.cpp: loading the library, InitMonitor and TerminateMonitor, the process.
void ChangeDirectory(Probe &probe, Cursor &args);
void Load(Probe &probe, Cursor &args);
void LoadDefault(Probe &probe, Cursor &args);
void Unload(Probe &probe, Cursor &args);
void KeepLoaded(Probe &probe, Cursor &args);
void Exit(Probe &probe, Cursor &args);
void Init(Probe &probe, Cursor &args);
void InitGuarded(Probe &probe, Cursor &args);
void Terminate(Probe &probe, Cursor &args);
void TerminateTimed(Probe &probe, Cursor &args);
void Client(Probe &probe, Cursor &args);
void Sleep(Probe &probe, Cursor &args);

// browse_steps.cpp: the browse exports, and BrowseMonitor with its host callback.
void InitBrowse(Probe &probe, Cursor &args);
void Login(Probe &probe, Cursor &args);
void Objects(Probe &probe, Cursor &args);
void Counters(Probe &probe, Cursor &args);
void Instances(Probe &probe, Cursor &args);
void Add(Probe &probe, Cursor &args);
void Describe(Probe &probe, Cursor &args);
void Misc(Probe &probe, Cursor &args);
void Browse(Probe &probe, Cursor &args);

// sampling_steps.cpp: activation, samples, pulls and calls back into the library.
void Activate(Probe &probe, Cursor &args);
void Deactivate(Probe &probe, Cursor &args);
void Pull(Probe &probe, Cursor &args);
void Await(Probe &probe, Cursor &args);
void Reenter(Probe &probe, Cursor &args);
void Race(Probe &probe, Cursor &args);

// tss_steps.cpp: the alternate API and the installation and server around it.
void TssInit(Probe &probe, Cursor &args);
void TssTerminate(Probe &probe, Cursor &args);
void TssParams(Probe &probe, Cursor &args);
void TssBrowse(Probe &probe, Cursor &args);
void TssPull(Probe &probe, Cursor &args);
void TssReleaseNull(Probe &probe, Cursor &args);
void TssDeactivate(Probe &probe, Cursor &args);
void MonitorBrowse(Probe &probe, Cursor &args);
void Rename(Probe &probe, Cursor &args);
void Sql(Probe &probe, Cursor &args);

// conntest_steps.cpp: TestMachine, alone and on several threads at once.
void Test(Probe &probe, Cursor &args);
void TestPair(Probe &probe, Cursor &args);
void TestMany(Probe &probe, Cursor &args);

// xml_steps.cpp: the XML exports, and activation without a sample printed.
void Collection(Probe &probe, Cursor &args);
void UserData(Probe &probe, Cursor &args);
void Prepare(Probe &probe, Cursor &args);
void XmlActivate(Probe &probe, Cursor &args);
void XmlPull(Probe &probe, Cursor &args);

} // namespace probe
