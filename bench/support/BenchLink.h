#pragma once
// The link connected to reader-sim as the program connects it: loopback TCP,
// start-up steps left out (a benchmark measures one job, not identification),
// the console attached so its lines cost what they cost in the window.

#include "BenchSupport.h"
#include "TFormComm.h"

#include <benchmark/benchmark.h>

namespace bench {

// False (and the benchmark skipped with the reason) when the link did not come up.
inline bool connectToSim(TFormComm& comm, const SimProcess& sim, int protocol, benchmark::State& state)
{
    if (!comm.ConnectTo(sim.address(), 9600, protocol, 0, true)) {
        state.SkipWithError("connect failed");
        return false;
    }
    comm.SetStartupSuppressed(true);
    if (!waitFor([&] { return comm.IsConnected(); }, 5000)) {
        state.SkipWithError("no connection");
        return false;
    }
    return true;
}

// Counts the console's characters, as a shown console would take them.
inline void attachConsole(TFormComm& comm, qsizetype& chars)
{
    QObject::connect(&comm, &TFormComm::ConsoleLine, &comm, [&chars](const QString& l, quint32) { chars += l.size(); });
}

} // namespace bench
