#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <optional>

// The self-loading recommendation list: asks the backend for an analysis request's
// products, waits while the server answers "not ready" (202) and then offers the
// cards. Every call and wait belongs to this object, so a closed list stops at once.
// The view sets the inputs; loading starts when the view has been built.
class ProductRecommendationListState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString requestId READ requestId WRITE setRequestId NOTIFY requestIdChanged)
    // The request's language code ("zh" when the message has none).
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    // The public IP address when already known; empty: looked up here.
    Q_PROPERTY(QString ip READ ip WRITE setIp NOTIFY ipChanged)

    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // Shown in the error colour when not empty.
    Q_PROPERTY(QString errorText READ errorText NOTIFY replyChanged)
    // One map per card: image, name, priceText, url.
    Q_PROPERTY(QVariantList products READ products NOTIFY productsChanged)
    Q_PROPERTY(QString featureText READ featureText NOTIFY replyChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
public:
    explicit ProductRecommendationListState(QObject *parent = nullptr);

    QString requestId() const { return m_requestId; }
    void setRequestId(const QString &value);
    QString language() const { return m_language; }
    void setLanguage(const QString &value);
    QString ip() const { return m_ip; }
    void setIp(const QString &value);

    bool loading() const { return m_loading; }
    QString errorText() const;
    QVariantList products() const;
    QString featureText() const;
    QString title() const;
    // The decoded envelope of the last finished request; none before.
    const std::optional<QJsonObject> &reply() const { return m_reply; }

    // Currency symbol of the UI language ("$", "NT$", "¥") + the price as written.
    Q_INVOKABLE static QString priceText(const QJsonValue &price);
    // A server path ("/...") under the API base; anything else unchanged.
    Q_INVOKABLE static QString imageAddress(const QString &address);

    // Starts loading once (QML does it when the view is complete).
    void start();
    void classBegin() override {}
    void componentComplete() override { start(); }

    QCoro::Task<> _loadRecommendations();
    QCoro::Task<QString> _getDeviceIp();

Q_SIGNALS:
    void requestIdChanged();
    void languageChanged();
    void ipChanged();
    void loadingChanged();
    void replyChanged();
    void productsChanged();
    void titleChanged();

private:
    QCoro::Task<> run();
    void finish(std::optional<QJsonObject> reply, std::exception_ptr failure, const QString &message = {});

    QString m_requestId;
    QString m_language = QStringLiteral("zh");
    QString m_ip;
    bool m_started = false;
    bool m_loading = true;
    std::optional<QJsonObject> m_reply;
    // Kept as what happened, turned into text when read (the UI language may change).
    std::exception_ptr m_failure;
    QString m_message;
};
