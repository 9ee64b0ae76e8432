/*
 * Plays the server side of XSMP through the callbacks of libSM and libICE, driven by socket
 * notifiers. The constructor listens and publishes the addresses; a connecting program gets a
 * Client record, and reading its socket with IceProcessMessages is what later runs the callbacks.
 * newClient ties the session connection to that record, registerClient marks it registered, and
 * from then on endSession reaches it. Closed records stay in m_clients with null handles until
 * dropAll, so code that walks the list has to test sms first.
 */
#pragma once
// A session manager of the test's own, over XSMP as a desktop's is: the
// program started with SESSION_MANAGER set to it registers, and ending the
// session asks each client to save (a shutdown) and then to die, as logging
// out does; a client that cancels keeps its session. It runs on the test's
// event loop.

#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace glyphora::test {

class SessionManager : public QObject
{
public:
    SessionManager()
    {
        // On a failure here or below the constructor just returns and m_address stays empty, which
        // is how a caller sees that there is no session manager.
        char error[256] = {};
        if (!SmsInitialize("glyphora-test", "1", &SessionManager::newClient, this, &SessionManager::anyHost,
                           sizeof error, error))
            return;
        IceListenObj *listeners = nullptr;
        if (!IceListenForConnections(&m_listenerCount, &listeners, sizeof error, error))
            return;
        // Stored before the loop so that the destructor can free the array that the notifiers'
        // listeners come from.
        m_listeners = listeners;
        for (int i = 0; i < m_listenerCount; ++i) {
            IceSetHostBasedAuthProc(listeners[i], &SessionManager::anyHost);
            auto *n = new QSocketNotifier(IceGetListenConnectionNumber(listeners[i]), QSocketNotifier::Read, this);
            IceListenObj listener = listeners[i];
            connect(n, &QSocketNotifier::activated, this, [this, listener] { accept(listener); });
        }
        // One string names all listeners, separated by commas. It is allocated by libICE, so it is
        // copied into m_address before it is freed.
        char *ids = IceComposeNetworkIdList(m_listenerCount, listeners);
        m_address = QString::fromLatin1(ids);
        std::free(ids);
    }
    // Client connections go first, then the listeners they came in through.
    ~SessionManager() override
    {
        dropAll();
        if (m_listeners)
            IceFreeListenObjs(m_listenerCount, m_listeners);
    }
    SessionManager(const SessionManager &) = delete;
    SessionManager &operator=(const SessionManager &) = delete;

    // For SESSION_MANAGER; empty where none could be set up.
    QString address() const { return m_address; }
    // Counts live registrations. A closed client keeps registered set but has no sms, so both are
    // tested: of two registered clients with one closed, this gives 1.
    int registered() const
    {
        int n = 0;
        for (const auto &c : m_clients)
            n += c->sms && c->registered ? 1 : 0;
        return n;
    }
    // The end of the session: every registered client saves for a shutdown
    // and dies once it is done.
    void endSession()
    {
        for (const auto &c : m_clients) {
            if (c->sms && c->registered) {
                // Set before the request goes out: the answer is only acted on in
                // save_yourself_done when ending is set.
                c->ending = true;
                // True announces a shutdown, SmInteractStyleAny lets the client ask its user, and
                // the last False means it need not hurry.
                SmsSaveYourself(c->sms, SmSaveGlobal, True, SmInteractStyleAny, False);
            }
        }
    }
    // Client has no destructor that closes its handles, so each one must be closed before the
    // records are dropped.
    void dropAll()
    {
        for (const auto &c : m_clients)
            close(*c);
        m_clients.clear();
    }

private:
    // Held by unique_ptr because the notifier's lambda and the libSM callbacks keep raw pointers
    // to it, which must survive growth of m_clients.
    struct Client {
        IceConn ice = nullptr;
        SmsConn sms = nullptr;
        std::unique_ptr<QSocketNotifier> notifier;
        bool registered = false, ending = false;
        SessionManager *manager = nullptr;
    };

    static Bool anyHost(char *) { return True; }

    void accept(IceListenObj listener)
    {
        IceAcceptStatus status = IceAcceptSuccess;
        IceConn ice = IceAcceptConnection(listener, &status);
        if (!ice)
            return;
        auto c = std::make_unique<Client>();
        c->ice = ice;
        c->manager = this;
        // Without a parent: the record alone owns the notifier, and both go together.
        c->notifier = std::make_unique<QSocketNotifier>(IceConnectionNumber(ice), QSocketNotifier::Read);
        Client *raw = c.get();
        connect(c->notifier.get(), &QSocketNotifier::activated, this, [this, raw] {
            // The record is closed but not erased, since erasing it would delete the notifier
            // whose signal is being handled.
            if (IceProcessMessages(raw->ice, nullptr, nullptr) == IceProcessMessagesIOError)
                close(*raw);
        });
        m_clients.push_back(std::move(c));
    }

    // The notifier is silenced before its descriptor closes, and the session connection is cleaned
    // up before the ICE connection under it. Handles are nulled, so closing twice does nothing
    // more.
    void close(Client &c)
    {
        if (c.notifier)
            c.notifier->setEnabled(false);
        if (c.sms)
            SmsCleanUp(c.sms);
        c.sms = nullptr;
        if (c.ice) {
            // Without negotiation the connection closes at once instead of waiting for the client
            // to agree.
            IceSetShutdownNegotiation(c.ice, False);
            IceCloseConnection(c.ice);
        }
        c.ice = nullptr;
    }

    // Finds the record by its ICE connection; accept() has stored it before any message is
    // processed. Returning 0 refuses a connection that has no record.
    static Status newClient(SmsConn sms, SmPointer data, unsigned long *mask, SmsCallbacks *cb, char **)
    {
        auto *self = static_cast<SessionManager *>(data);
        Client *c = nullptr;
        for (const auto &known : self->m_clients)
            if (known->ice == SmsGetIceConnection(sms))
                c = known.get();
        if (!c)
            return 0;
        c->sms = sms;
        *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask
            | SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask
            | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask
            | SmsGetPropertiesProcMask;
        cb->register_client = {&SessionManager::registerClient, c};
        // Interaction is granted at once, without queueing clients behind each other.
        cb->interact_request = {[](SmsConn s, SmPointer, int) { SmsInteract(s); }, c};
        cb->interact_done = {[](SmsConn, SmPointer, Bool) {}, c};
        cb->save_yourself_request = {[](SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}, c};
        cb->save_yourself_phase2_request = {[](SmsConn s, SmPointer) { SmsSaveYourselfPhase2(s); }, c};
        // A client that did not save has cancelled the shutdown.
        cb->save_yourself_done = {[](SmsConn s, SmPointer d, Bool saved) {
                                      if (!static_cast<Client *>(d)->ending)
                                          return;
                                      if (saved)
                                          SmsDie(s);
                                      else
                                          SmsShutdownCancelled(s);
                                  },
                                  c};
        cb->close_connection = {[](SmsConn, SmPointer d, int count, char **reasons) {
                                    // The reasons, like the properties and names below, belong to
                                    // the callback and are freed here.
                                    SmFreeReasons(count, reasons);
                                    auto *client = static_cast<Client *>(d);
                                    client->manager->close(*client);
                                },
                                c};
        cb->set_properties = {[](SmsConn, SmPointer, int count, SmProp **props) {
                                  for (int i = 0; i < count; ++i)
                                      SmFreeProperty(props[i]);
                                  std::free(props);
                              },
                              c};
        cb->delete_properties = {[](SmsConn, SmPointer, int count, char **names) {
                                     for (int i = 0; i < count; ++i)
                                         std::free(names[i]);
                                     std::free(names);
                                 },
                                 c};
        // Properties are discarded when set, so the answer is an empty set.
        cb->get_properties = {[](SmsConn s, SmPointer) { SmsReturnProperties(s, 0, nullptr); }, c};
        return 1;
    }

    static Status registerClient(SmsConn sms, SmPointer data, char *previousId)
    {
        // A previous ID is dropped: even a client that offers one gets a newly generated ID.
        std::free(previousId);
        char *id = SmsGenerateClientID(sms);
        const Status ok = id ? SmsRegisterClientReply(sms, id) : 0;
        std::free(id);
        // Only a reply that succeeded counts as registered.
        static_cast<Client *>(data)->registered = ok != 0;
        return ok;
    }

    QString m_address;
    int m_listenerCount = 0;
    IceListenObj *m_listeners = nullptr;
    std::vector<std::unique_ptr<Client>> m_clients;
};

} // namespace glyphora::test
