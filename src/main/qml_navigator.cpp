/*
 * Carries out the Navigator by emitting requests that the root view's QML performs, then resuming
 * callers when QML reports back. Routes are checked against ScreenRegistry before any signal goes
 * out. Each dialog, and each screen pushed for a result, gets a numbered DialogWaiter kept in
 * m_waiters; QML answers through dialogFinished or routeFinished, which fires that waiter. While
 * no root view is attached, awaited calls return an invalid QVariant at once and message bars are
 * dropped. One global instance is handed to QML through create(), so it has to be constructed
 * before QML first asks for it.
 */
#include "main/qml_navigator.h"

#include "main/dialog_waiter.h"
#include "main/screen_registry.h"

#include "providers/locale_provider.h"
#include "utils/app_logger.h"
#include "utils/spawn.h"
#include "utils/text_cut.h"

#include <QCoro/QCoroSignal>
#include <QJSValue>
#include <QQmlEngine>

namespace {
// The instance that instance() and create() return; set by the constructor.
QmlNavigator *g_instance = nullptr;
} // namespace

QmlNavigator::QmlNavigator(QObject *parent) : Navigator(parent) { g_instance = this; }

QmlNavigator::~QmlNavigator()
{
    // Cleared only if this object is still the registered one; a later navigator may have replaced
    // it.
    if (g_instance == this)
        g_instance = nullptr;
}

// Logs and rejects a route the registry lacks, or one whose screen needs an argument when none is
// given; callers then emit nothing.
bool QmlNavigator::checkRoute(const QString &route, const QVariant &argument) const
{
    if (!ScreenRegistry::isKnownRoute(route)) {
        AppLogger::error(QStringLiteral("未知路由: ") + route);
        return false;
    }
    // A route whose screen needs an item is a programming error without one.
    if (ScreenRegistry::routeNeedsArgument(route) && !argument.isValid()) {
        AppLogger::error(QStringLiteral("路由缺少参数: ") + route);
        return false;
    }
    return true;
}

UiLanguage QmlNavigator::language() const
{
    // With no attached view or no locale provider, the language falls back to English.
    if (!m_attached || !LocaleProvider::instance())
        return UiLanguage::En;
    return LocaleProvider::instance()->uiLanguage();
}

void QmlNavigator::pushNamed(const QString &route, const QVariant &argument)
{
    if (checkRoute(route, argument))
        Q_EMIT routeRequested(QStringLiteral("push"), route, argument, 0);
}

void QmlNavigator::pushReplacementNamed(const QString &route, const QVariant &argument)
{
    if (checkRoute(route, argument))
        Q_EMIT routeRequested(QStringLiteral("replace"), route, argument, 0);
}

void QmlNavigator::pushNamedAndRemoveAll(const QString &route, const QVariant &argument)
{
    if (checkRoute(route, argument))
        Q_EMIT routeRequested(QStringLiteral("removeAll"), route, argument, 0);
}

// A resultId of 0 means no caller is waiting on this pop.
void QmlNavigator::pop() { Q_EMIT routeRequested(QStringLiteral("pop"), {}, {}, 0); }

void QmlNavigator::popWithResult(const QVariant &result)
{
    // Uses the same "pop" op as pop(); the argument slot carries the answer, which comes back
    // through routeFinished to whoever pushed the screen.
    Q_EMIT routeRequested(QStringLiteral("pop"), {}, result, 0);
}

QCoro::Task<QVariant> QmlNavigator::pushNamedForResult(const QString &route, const QVariant &argument)
{
    // Returns an invalid QVariant straight away, the same as a screen that was left without an
    // answer.
    if (!m_attached || !checkRoute(route, argument))
        co_return QVariant();
    // Ids start at 1 and only go up, so 0 stays free to mean "no answer wanted" in routeRequested.
    const int id = m_nextDialogId++;
    auto *waiter = new DialogWaiter(this);
    m_waiters.insert(id, waiter);
    Q_EMIT routeRequested(QStringLiteral("push"), route, argument, id);
    // Suspends until dialogFinished, reached through routeFinished, emits done for this id.
    const QVariant answer = co_await qCoro(waiter, &DialogWaiter::done);
    waiter->deleteLater();
    co_return answer;
}

QCoro::Task<QVariant> QmlNavigator::showDialog(DialogRequest request)
{
    if (!m_attached)
        co_return QVariant();
    const int id = m_nextDialogId++;
    auto *waiter = new DialogWaiter(this);
    m_waiters.insert(id, waiter);
    // The id goes out with the request so that QML can answer dialogFinished(id, answer).
    Q_EMIT dialogRequested(id, request.name, request.properties, request.dismissible);
    const QVariant answer = co_await qCoro(waiter, &DialogWaiter::done);
    // Deleted only once this side has resumed: the signal reaches it queued.
    waiter->deleteLater();
    co_return answer;
}

void QmlNavigator::openDialog(const QString &name, const QVariantMap &properties)
{
    // self and the request are coroutine parameters rather than captures. Parameters are copied
    // into the coroutine frame, whereas the captures of this temporary lambda would die while the
    // task still runs.
    spawn([](QmlNavigator *self, DialogRequest req) -> QCoro::Task<> {
        // The answer is dropped; QML callers only wanted the dialog opened.
        co_await self->showDialog(std::move(req));
    }(this, DialogRequest{name, properties, true}),
          QStringLiteral("打开对话框失败"));
}

void QmlNavigator::showMessageBar(const QString &text, MessageKind kind, int durationMs)
{
    // The text may hold a server's words: a bar shows a paragraph at most.
    if (m_attached)
        Q_EMIT messageRequested(TextCut::paragraph(text), int(kind), durationMs);
}

void QmlNavigator::attach(bool attached)
{
    // Setting the same value again emits nothing, so attachedChanged only marks real changes.
    if (m_attached == attached)
        return;
    m_attached = attached;
    Q_EMIT attachedChanged();
}

void QmlNavigator::dialogFinished(int id, const QVariant &answer)
{
    // The waiting caller resumes from the event loop (the signal is delivered queued),
    // not from inside QML's close handler.
    // A JS object arrives wrapped; waiting code reads plain maps and lists.
    const QVariant plain =
        answer.metaType() == QMetaType::fromType<QJSValue>() ? answer.value<QJSValue>().toVariant() : answer;
    // take() removes the entry, so a second report for the same id, or an unknown id, finds
    // nothing and is ignored. The QPointer is null if the waiter is already gone.
    if (QPointer<DialogWaiter> waiter = m_waiters.take(id))
        Q_EMIT waiter->done(plain);
}

// Null before construction and after the registered instance is destroyed.
QmlNavigator *QmlNavigator::instance() { return g_instance; }

QmlNavigator *QmlNavigator::create(QQmlEngine *, QJSEngine *)
{
    // Asserts that start-up built the navigator. CppOwnership keeps the QML engine from deleting
    // an object that C++ owns.
    Q_ASSERT(g_instance);
    QQmlEngine::setObjectOwnership(g_instance, QQmlEngine::CppOwnership);
    return g_instance;
}
