#pragma once
// Whether the session bus answers, asked before Qt or any library of the
// program first opens it: libdbus waits for the bus's greeting without a time
// limit, and a bus daemon that was stopped, or a socket that accepts and never
// answers, would keep the window from ever appearing.

#include <QByteArray>

namespace glyphora {

enum class BusAnswer {
    Answers,  // the bus took part in the greeting in time
    Silent,   // it accepted the connection and said nothing in time
    Unknown,  // nothing there, or an address this check does not speak
};

// Tries the addresses of a D-Bus address string in turn, as libdbus does,
// within timeoutMs in all.
BusAnswer ProbeBus(const QByteArray &address, int timeoutMs);

// The address libdbus would use for the session bus, or empty.
QByteArray SessionBusAddress();

// Run before the application object exists: where the session bus is silent,
// this process goes without one, so nothing in it waits on the bus, and says
// so on standard error.
void DropSilentSessionBus();

} // namespace glyphora
