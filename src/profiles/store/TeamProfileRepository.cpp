/*
 * Gives the window's thread a blocking interface to the team database while the statements run on
 * a worker thread. call() posts a job, waits for its reply up to a timeout and applies the state
 * that came with it; worker signals reach applyState() too. Reads fall back to the last snapshots
 * while the database is away, and writes are refused by mayWrite() first. Because waiting may run
 * a local event loop, m_waitDepth holds back profilesChanged until no call is waiting. The
 * constructor either sets m_initError or creates the worker, so the public methods test one of the
 * two first.
 */
#include "TeamProfileRepository.h"

#include "ProfileFields.h"
#include "ProfileListing.h"
#include "TeamDatabaseWorker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSqlDatabase>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace {

// Notifications of a burst of writes become one refresh.
constexpr int notifyCoalesceMs = 30;
// How often the store looks whether its worker is stuck.
constexpr int watchIntervalMs = 250;
// A worker that is not done by then is left to end by itself, whenever its server lets it.
constexpr int shutdownWaitMs = 50;
// How long a call blocks before it waits in a local event loop instead.
constexpr int quickWaitMs = 10;
// How long a run of quick calls, as an import or a copy makes them, may keep the window from
// its events.
constexpr int quickRunMs = 50;

// Makes each connection name unique in the process. The worker of a destroyed store may still hold
// its name for a while, and a new store under the same name would replace that connection.
std::atomic<quint64> storeCount {0};

const QString readOnlyMessage
        = QStringLiteral("The team database lets this account read profiles only.");
const QString silentMessage
        = QStringLiteral("The team database is not answering; nothing was changed.");
const QString unconfirmedMessage
        = QStringLiteral("The team database did not answer in time; the change may still be "
                         "stored once it answers.");

// A job withdrawn before it started has changed nothing. Once it has started the outcome is
// unknown, and the user must not be told that nothing happened.
QString unansweredWrite(bool started)
{
    return started ? unconfirmedMessage : silentMessage;
}

// Compared with the start time the worker takes from the same steady clock.
qint64 steadyNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A job without a statement: it brings back the worker's state once the jobs queued before it are
// done.
TeamReply stateReply(const TeamDatabaseWorker &worker)
{
    TeamReply reply;
    reply.ok = true;
    reply.state = worker.state();
    return reply;
}

// The database's search and order, for the snapshot kept while it is away.
QList<Profile> searchSnapshot(const QList<Profile> &snapshot, const QString &search,
                              ProfileSortOrder sortOrder)
{
    QList<Profile> found = ProfileListing::search(snapshot, search);
    ProfileListing::sort(found, sortOrder);
    return found;
}

} // namespace

// Wires the signals before the thread starts, then waits for the first connect attempt, so that
// the store usually knows its state when the constructor returns.
TeamProfileRepository::TeamProfileRepository(const QString &connectionName,
                                             const TeamDatabaseSettings &settings,
                                             const QString &password, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
    m_initError = settings.validationError();
    if (m_initError.isEmpty() && !QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        m_initError = QStringLiteral("Qt's PostgreSQL driver (QPSQL) is not installed.");
    // The worker stays null from here on, and the methods that need it return early.
    if (!m_initError.isEmpty())
        return;

    m_notifyTimer.setSingleShot(true);
    m_notifyTimer.setInterval(notifyCoalesceMs);
    connect(&m_notifyTimer, &QTimer::timeout, this, [this] { notify(PendingProfiles); });
    m_watchTimer.setInterval(watchIntervalMs);
    connect(&m_watchTimer, &QTimer::timeout, this, &TeamProfileRepository::watchWorker);

    m_worker = new TeamDatabaseWorker(QStringLiteral("%1_%2").arg(connectionName).arg(++storeCount),
                                      settings, password);
    // Shared ownership, so the watch can read the value without touching the worker object itself.
    m_workerBusySince = m_worker->busySince();
    // Has no parent, because the thread may have to outlive this object; see the destructor.
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("TeamDatabase"));
    m_worker->moveToThread(m_thread);
    // The worker belongs to that thread, so it is deleted there and not by this object.
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &TeamDatabaseWorker::stateChanged, this, &TeamProfileRepository::applyState);
    // A running timer is not restarted. With notifications at 0, 10 and 20 ms the refresh still
    // comes at about 30 ms, and a steady stream cannot put it off for ever.
    connect(m_worker, &TeamDatabaseWorker::changedElsewhere, &m_notifyTimer, [this] {
        if (!m_notifyTimer.isActive())
            m_notifyTimer.start();
    });
    m_thread->start();
    QMetaObject::invokeMethod(m_worker, &TeamDatabaseWorker::start, Qt::QueuedConnection);
    m_watchTimer.start();
    // Queued behind start(), so its answer comes after the first connect attempt. The result can
    // be dropped because call() has applied the state already.
    static_cast<void>(call(stateReply));
}

// Waits briefly and otherwise leaves the thread to clean up after itself, so that a silent server
// does not hold up the window's closing.
TeamProfileRepository::~TeamProfileRepository()
{
    if (!m_worker)
        return;
    // Comes before stop() is posted: the jobs queued ahead of it then return at once instead of
    // running their statements.
    m_worker->requestStop();
    QMetaObject::invokeMethod(m_worker, &TeamDatabaseWorker::stop, Qt::QueuedConnection);
    if (m_thread->wait(shutdownWaitMs)) {
        delete m_thread;
        return;
    }
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    // The thread may have ended between the wait and the connect, in which case its finished
    // signal has already gone by and nobody else would delete it.
    if (m_thread->isFinished())
        delete m_thread;
}

// Returns the worker's reply, or nothing if the time ran out. It blocks for a moment first and
// then waits in an event loop, so other code of this class can run before it returns, including
// further calls.
std::optional<TeamReply>
TeamProfileRepository::call(std::function<TeamReply(TeamDatabaseWorker &)> job)
{
    // The worker moves Queued to Running and the caller moves Queued to Abandoned, both by
    // compare-exchange, so just one of them succeeds. A withdrawn job therefore cannot start
    // later.
    enum Phase { Queued, Running, Done, Abandoned };
    struct Pending
    {
        // Written by the worker before it stores Done and read by the caller only after seeing
        // Done, so the two never touch it at the same time.
        TeamReply reply;
        std::atomic<int> phase {Queued};
        std::mutex mutex;
        std::condition_variable finished;
    };
    // Shared with the worker, which may come to the job long after this call gave up on it.
    const auto pending = std::make_shared<Pending>();
    // Calls can nest through the event loop, and the id lets each loop ignore the end of another
    // call.
    const quint64 id = ++m_lastCall;
    QEventLoop loop;
    connect(m_worker, &TeamDatabaseWorker::callFinished, &loop, [&loop, id](quint64 finished) {
        if (finished == id)
            loop.quit();
    });
    // The job uses this copy and not the store's member, since the store may be destroyed while
    // the job is still queued.
    TeamDatabaseWorker *worker = m_worker;
    QMetaObject::invokeMethod(
            worker,
            [worker, job = std::move(job), pending, id] {
                int queued = Queued;
                if (worker->isStopping()
                    || !pending->phase.compare_exchange_strong(queued, Running))
                    return;
                pending->reply = job(*worker);
                {
                    // Storing Done under the mutex keeps it from falling between the caller's test
                    // and its sleep, where the wake-up would be lost.
                    const std::lock_guard lock(pending->mutex);
                    pending->phase.store(Done);
                }
                pending->finished.notify_one();
                Q_EMIT worker->callFinished(id);
            },
            Qt::QueuedConnection);
    {
        // Most statements are done in well under a millisecond; a local loop for each would
        // cost more than the statement.
        std::unique_lock lock(pending->mutex);
        pending->finished.wait_for(lock, std::chrono::milliseconds(quickWaitMs),
                                   [&pending] { return pending->phase.load() == Done; });
    }
    if (pending->phase.load() != Done) {
        // The blocking wait is taken off the limit: with a timeout of 5000 ms the loop gets 4990.
        QTimer timeout;
        timeout.setSingleShot(true);
        connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        timeout.start(qMax(0, m_answerTimeout - quickWaitMs));
        ++m_waitDepth;
        // Tested again in case the job ended meanwhile. If it ends just after this test, its
        // signal is queued to this thread and stops the loop as soon as it runs. User input stays
        // queued, so a click cannot start another action in the middle of this one.
        if (pending->phase.load() != Done)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        --m_waitDepth;
        // Posted and not called directly, so that the caller gets its result before the listing is
        // refreshed.
        if (m_waitDepth == 0 && m_pendingSignals != 0)
            QTimer::singleShot(0, this, &TeamProfileRepository::flushPending);
    }
    int queued = Queued;
    // Succeeds if the worker has not picked the job up, and then it never will.
    if (pending->phase.compare_exchange_strong(queued, Abandoned)) {
        m_lastCallStarted = false;
        setAnswering(false);
        return std::nullopt;
    }
    // The job is running and may still complete, which unansweredWrite() needs to know for its
    // message.
    if (pending->phase.load() != Done) {
        m_lastCallStarted = true;
        setAnswering(false);
        return std::nullopt;
    }
    // Done before returning, because callers test m_state.online right after the call.
    applyState(pending->reply.state);
    keepWindowAnswering();
    return pending->reply;
}

// A run of quick calls never returns to the event loop, so the window would stand still. A zero
// timer serves as a probe: while it has not fired, no events have been handled since it was
// posted.
void TeamProfileRepository::keepWindowAnswering()
{
    const qint64 now = steadyNowMs();
    if (!m_heartbeatPending) {
        // Runs as soon as the thread handles its events again.
        m_heartbeatPending = true;
        m_heartbeatPostedMs = now;
        QTimer::singleShot(0, this, [this] { m_heartbeatPending = false; });
        return;
    }
    // With calls ending at 0, 20, 40 and 60 ms, the last one is past the limit of 50 and handles
    // the waiting events; these include the probe, which starts the count afresh.
    if (now - m_heartbeatPostedMs < quickRunMs)
        return;
    ++m_waitDepth;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    --m_waitDepth;
    if (m_waitDepth == 0 && m_pendingSignals != 0)
        QTimer::singleShot(0, this, &TeamProfileRepository::flushPending);
}

// Takes states from replies and from the worker's signal, in whichever order they come. One with
// the same or a lower serial is old and is dropped.
void TeamProfileRepository::applyState(const TeamStoreState &state)
{
    if (state.serial <= m_state.serial)
        return;
    // Both comparisons need the old state, so they stand before the assignment.
    const bool cameOnline = state.online && !m_state.online;
    const bool changed = state.online != m_state.online || state.readOnly != m_state.readOnly
            || state.problem != m_state.problem || state.error != m_state.error;
    m_state = state;
    if (changed)
        notify(PendingAvailability);
    // Whatever changed while away is unknown.
    if (cameOnline)
        notify(PendingProfiles);
}

// Tracks whether the worker responds, apart from whether the database is online. When it responds
// again the profiles are reported as changed, since the window may have been showing the snapshot.
void TeamProfileRepository::setAnswering(bool answering)
{
    if (answering == m_answering)
        return;
    m_answering = answering;
    notify(PendingAvailability);
    if (answering)
        notify(PendingProfiles);
}

// Runs on a timer and sets the answering flag in both directions: call() clears it after a
// timeout, and this method restores it once the worker is idle or on a newer statement.
void TeamProfileRepository::watchWorker()
{
    const qint64 since = m_workerBusySince->load();
    // A reconnect that waits for its connect timeout is no news while the store is offline
    // already; before the first answer, and while online, silence is.
    const bool watched = m_state.online || m_state.serial == 0;
    // With a timeout of 5000 ms, a statement begun at 10000 counts as silent from 15000 on. A
    // start time of 0 means idle.
    setAnswering(!(watched && since != 0 && steadyNowMs() - since >= m_answerTimeout));
}

void TeamProfileRepository::notify(int signal)
{
    // A new state is told at once, so that what the store answers and what the window shows
    // agree; a listing asked for while one is under way would rebuild the view inside itself.
    if (signal & PendingAvailability)
        Q_EMIT availabilityChanged();
    if (!(signal & PendingProfiles))
        return;
    // Several changes during a wait set the same bit and end in one refresh.
    if (m_waitDepth > 0)
        m_pendingSignals |= PendingProfiles;
    else
        Q_EMIT profilesChanged();
}

// If another call is waiting by now, the bits stay set and the end of that call posts this method
// again.
void TeamProfileRepository::flushPending()
{
    if (m_waitDepth > 0)
        return;
    // Cleared before notifying, so that a change reported by a receiver is kept for the next
    // round.
    const int pending = std::exchange(m_pendingSignals, 0);
    if (pending != 0)
        notify(pending);
}

bool TeamProfileRepository::needsPassword() const
{
    return !m_state.online
            && (m_state.problem == TeamStoreState::Problem::PasswordNeeded
                || m_state.problem == TeamStoreState::Problem::PasswordRefused);
}

// Waits for the new connect attempt, so that the state is usually up to date on return. Works
// while offline, which is when it is needed.
void TeamProfileRepository::setPassword(const QString &password)
{
    if (!m_initError.isEmpty())
        return;
    static_cast<void>(call([password](TeamDatabaseWorker &worker) {
        worker.setPassword(password);
        return stateReply(worker);
    }));
}

// Just posted, with no wait, since there is no answer to look at.
void TeamProfileRepository::setCheckInterval(int milliseconds)
{
    if (!m_worker)
        return;
    QMetaObject::invokeMethod(
            m_worker, [worker = m_worker, milliseconds] { worker->setCheckInterval(milliseconds); },
            Qt::QueuedConnection);
}

bool TeamProfileRepository::takeReply(const TeamReply &reply)
{
    m_lastError = reply.error;
    return reply.ok;
}

// Checks what the store last heard and sets m_lastError on refusal, without a round trip. The
// worker checks again when the job runs, because the connection may have gone in between.
bool TeamProfileRepository::mayWrite()
{
    if (!m_answering) {
        m_lastError = silentMessage;
        return false;
    }
    if (!m_state.online) {
        m_lastError = m_state.unreachableRefusal();
        return false;
    }
    if (m_state.readOnly) {
        m_lastError = readOnlyMessage;
        return false;
    }
    return true;
}

// An empty result can mean an empty table or a failure; m_lastError tells them apart.
QList<Profile> TeamProfileRepository::listProfiles(const QString &searchText,
                                                   ProfileSortOrder sortOrder)
{
    if (!m_initError.isEmpty())
        return {};
    m_lastError = {};
    const QString search = searchText.trimmed();
    if (!m_state.online || !m_answering)
        return searchSnapshot(m_snapshot, search, sortOrder);
    const std::optional<TeamReply> reply = call([search, sortOrder](TeamDatabaseWorker &worker) {
        return worker.listProfiles(search, sortOrder);
    });
    // Tested again because the call itself may have found the connection lost; the snapshot then
    // takes the place of an empty list.
    if (!reply || !m_state.online)
        return searchSnapshot(m_snapshot, search, sortOrder);
    if (!takeReply(*reply))
        return {};
    // A filtered result would make a partial snapshot. The sort order does not matter, as
    // searchSnapshot() sorts again.
    if (search.isEmpty())
        m_snapshot = reply->profiles;
    return reply->profiles;
}

std::optional<Profile> TeamProfileRepository::findProfile(qint64 id)
{
    if (!m_initError.isEmpty())
        return std::nullopt;
    m_lastError = {};
    std::optional<TeamReply> reply;
    if (m_state.online && m_answering)
        reply = call([id](TeamDatabaseWorker &worker) { return worker.findProfile(id); });
    // Not ok with an empty error means the worker was offline and ran nothing, so the snapshot
    // answers. An ok reply without a profile means that the row does not exist, and the snapshot
    // is not asked.
    if (!reply || (!reply->ok && reply->error.isEmpty())) {
        for (const Profile &profile : std::as_const(m_snapshot)) {
            if (profile.id == id)
                return profile;
        }
        return std::nullopt;
    }
    if (!takeReply(*reply))
        return std::nullopt;
    return reply->profile;
}

std::optional<Profile> TeamProfileRepository::createProfile(const Profile &profile)
{
    if (!m_initError.isEmpty())
        return std::nullopt;
    // Unusable input is refused here, before the connection is looked at or a job is posted.
    m_lastError = StoreFailure::ofNewProfile(profile);
    if (!m_lastError.isEmpty() || !mayWrite())
        return std::nullopt;
    // The job holds its own copy of the profile, because it may run after this call has given up
    // and returned.
    const std::optional<TeamReply> reply
            = call([profile](TeamDatabaseWorker &worker) { return worker.createProfile(profile); });
    if (!reply) {
        m_lastError = unansweredWrite(m_lastCallStarted);
        return std::nullopt;
    }
    if (!takeReply(*reply))
        return std::nullopt;
    return reply->profile;
}

// A conflict with another member's change comes back as false, with the explanation in
// m_lastError.
bool TeamProfileRepository::updateProfile(const Profile &profile)
{
    if (!m_initError.isEmpty())
        return false;
    m_lastError = StoreFailure::ofChangedProfile(profile);
    if (!m_lastError.isEmpty() || !mayWrite())
        return false;
    const std::optional<TeamReply> reply
            = call([profile](TeamDatabaseWorker &worker) { return worker.updateProfile(profile); });
    if (!reply) {
        m_lastError = unansweredWrite(m_lastCallStarted);
        return false;
    }
    return takeReply(*reply);
}

// Returns false with an empty m_lastError when the row had already been deleted elsewhere.
bool TeamProfileRepository::deleteProfile(qint64 id)
{
    if (!m_initError.isEmpty())
        return false;
    m_lastError = {};
    if (!mayWrite())
        return false;
    const std::optional<TeamReply> reply
            = call([id](TeamDatabaseWorker &worker) { return worker.deleteProfile(id); });
    if (!reply) {
        m_lastError = unansweredWrite(m_lastCallStarted);
        return false;
    }
    return takeReply(*reply);
}

// Follows listProfiles(): the last folders read are returned while the database is offline or
// silent.
QStringList TeamProfileRepository::listFolders()
{
    if (!m_initError.isEmpty())
        return {};
    m_lastError = {};
    if (!m_state.online || !m_answering)
        return m_folderSnapshot;
    const std::optional<TeamReply> reply
            = call([](TeamDatabaseWorker &worker) { return worker.listFolders(); });
    if (!reply || !m_state.online)
        return m_folderSnapshot;
    if (!takeReply(*reply))
        return {};
    m_folderSnapshot = reply->folders;
    return reply->folders;
}

bool TeamProfileRepository::createFolder(const QString &folderPath)
{
    if (!m_initError.isEmpty())
        return false;
    // Normalised before the check, so that the path tested is the very one that gets stored.
    const QString path = normalizeFolderPath(folderPath);
    m_lastError = StoreFailure::ofFolderPath(path);
    if (!m_lastError.isEmpty() || !mayWrite())
        return false;
    const std::optional<TeamReply> reply
            = call([path](TeamDatabaseWorker &worker) { return worker.createFolder(path); });
    if (!reply) {
        m_lastError = unansweredWrite(m_lastCallStarted);
        return false;
    }
    return takeReply(*reply);
}
