// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A session manager for tests (XSMP, over libSM/libICE), enough for one client: it prints the
// address for SESSION_MANAGER on standard output, then one line for what the client does
// ("registered", "saved", "closed"). The line "end" on standard input ends the session as a
// desktop's log-out does: SaveYourself with shutdown, then Die once the client has saved.
// Single-threaded; the poll loop serves standard input, the listeners and the client.

#include <X11/SM/SMlib.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs a small event loop around libSM and libICE. main initialises the library, opens the
// listeners, prints their addresses and then polls. The callbacks run from IceProcessMessages and
// talk to the loop only through the four variables here. client is set when a connection is
// accepted, session later, when newClient runs for that connection; closeConnection clears both
// and sets closed, which stops the loop.
IceConn client = nullptr;
SmsConn session = nullptr;
// Tells the log-out save from the one requested at registration: saveDone sends Die only once this
// is set.
bool ending = false;
bool closed = false;

void say(const char* line) {
    std::printf("%s\n", line);
    // Standard output is block-buffered on a pipe, so without the flush a waiting reader would not
    // see the line.
    std::fflush(stdout);
}

Status registerClient(SmsConn conn, SmPointer, char* previousId) {
    // The previous ID is dropped, so a client that asks to resume a session still gets a fresh ID.
    std::free(previousId);
    SmsRegisterClientReply(conn, SmsGenerateClientID(conn));
    // A new client is asked for its state once, without interaction.
    SmsSaveYourself(conn, SmSaveLocal, False, SmInteractStyleNone, False);
    say("registered");
    return 1;
}

void interactRequest(SmsConn conn, SmPointer, int) {
    SmsInteract(conn);
}
void interactDone(SmsConn, SmPointer, Bool) {}
// The client's arguments are ignored: whatever it asks for, it gets a local save without shutdown
// or interaction.
void saveYourselfRequest(SmsConn conn, SmPointer, int, Bool, int, Bool, Bool) {
    SmsSaveYourself(conn, SmSaveLocal, False, SmInteractStyleNone, False);
}
void phase2Request(SmsConn conn, SmPointer) {
    SmsSaveYourselfPhase2(conn);
}
void saveDone(SmsConn conn, SmPointer, Bool success) {
    say(success ? "saved" : "save failed");
    if (ending) SmsDie(conn);
}
void closeConnection(SmsConn conn, SmPointer, int count, char** reasons) {
    SmFreeReasons(count, reasons);
    SmsCleanUp(conn);
    // Without negotiation, IceCloseConnection does not first ask the peer whether it agrees to
    // close. The session layer is cleaned up before this because it sits on the ICE connection.
    IceSetShutdownNegotiation(client, False);
    IceCloseConnection(client);
    client = nullptr;
    session = nullptr;
    closed = true;
    say("closed");
}
// The callback owns both the properties and the array. Nothing is stored, which is why
// getProperties answers with an empty list.
void setProperties(SmsConn, SmPointer, int count, SmProp** props) {
    for (int i = 0; i < count; ++i) SmFreeProperty(props[i]);
    std::free(props);
}
void deleteProperties(SmsConn, SmPointer, int count, char** names) {
    for (int i = 0; i < count; ++i) std::free(names[i]);
    std::free(names);
}
void getProperties(SmsConn conn, SmPointer) {
    SmsReturnProperties(conn, 0, nullptr);
}

Status newClient(SmsConn conn, SmPointer, unsigned long* mask, SmsCallbacks* cb, char**) {
    session = conn;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
            SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask |
            SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
    std::memset(cb, 0, sizeof *cb);
    cb->register_client.callback = registerClient;
    cb->interact_request.callback = interactRequest;
    cb->interact_done.callback = interactDone;
    cb->save_yourself_request.callback = saveYourselfRequest;
    cb->save_yourself_phase2_request.callback = phase2Request;
    cb->save_yourself_done.callback = saveDone;
    cb->close_connection.callback = closeConnection;
    cb->set_properties.callback = setProperties;
    cb->delete_properties.callback = deleteProperties;
    cb->get_properties.callback = getProperties;
    return 1;
}

// Used at two levels: SmsInitialize takes it for the session protocol, and main sets it on the
// local listeners for the ICE connection itself.
Bool anyHost(char*) {
    return True;
}

}  // namespace

int main() {
    char error[256] = {};
    if (!SmsInitialize("sorvinta-tests", "1", newClient, nullptr, anyHost, sizeof error, error)) {
        std::fprintf(stderr, "SmsInitialize: %s\n", error);
        return 1;
    }
    int count = 0;
    IceListenObj* listeners = nullptr;
    if (!IceListenForConnections(&count, &listeners, sizeof error, error)) {
        std::fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 1;
    }
    // Only the local transports are offered and served (not TCP).
    std::vector<IceListenObj> local;
    for (int i = 0; i < count; ++i) {
        char* id = IceGetListenConnectionString(listeners[i]);
        // The transport comes before the slash, so an ID starting "unix/" is kept and one starting
        // "tcp/" is passed over.
        if (std::strncmp(id, "local/", 6) == 0 || std::strncmp(id, "unix/", 5) == 0) {
            IceSetHostBasedAuthProc(listeners[i], anyHost);
            local.push_back(listeners[i]);
        }
        std::free(id);
    }
    char* ids = IceComposeNetworkIdList(int(local.size()), local.data());
    say(ids);
    std::free(ids);
    // The full list is remembered for freeing, because count and listeners are about to describe
    // the vector's storage, which libICE did not allocate.
    const int allCount = count;
    IceListenObj* all = listeners;
    count = int(local.size());
    listeners = local.data();
    // Closing the listeners removes their socket files.
    struct Cleanup {
        int count;
        IceListenObj* listeners;
        ~Cleanup() { IceFreeListenObjs(count, listeners); }
    } cleanup{allCount, all};

    std::string input;
    while (!closed) {
        // Rebuilt on each pass in a fixed order: standard input at 0, listeners from 1, the client
        // last if there is one.
        std::vector<pollfd> fds = {{STDIN_FILENO, POLLIN, 0}};
        for (int i = 0; i < count; ++i)
            fds.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
        if (client) fds.push_back({IceConnectionNumber(client), POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) return 1;
        if (fds[0].revents) {
            char buffer[64];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) return 0;  // the test went away
            // Input accumulates because a read may split the command, for example "en" and then
            // "d\n".
            input.append(buffer, size_t(n));
            if (input.find("end\n") != std::string::npos && session) {
                input.clear();
                ending = true;
                SmsSaveYourself(session, SmSaveBoth, True, SmInteractStyleAny, False);
            }
        }
        for (int i = 0; i < count; ++i) {
            if (!fds[size_t(i) + 1].revents || client) continue;
            IceAcceptStatus status;
            client = IceAcceptConnection(listeners[i], &status);
            if (status != IceAcceptSuccess) client = nullptr;
        }
        // A client accepted just above has no entry in fds yet. With two listeners the size is 3
        // without a client and 4 with one; at 3, back() would be a listener's entry.
        if (client && fds.size() > size_t(count) + 1 && fds.back().revents) {
            // closeConnection may have run inside this call and already printed "closed"; testing
            // the flag avoids a second line.
            if (IceProcessMessages(client, nullptr, nullptr) != IceProcessMessagesSuccess &&
                !closed) {
                say("closed");
                return 0;
            }
        }
    }
    return 0;
}
