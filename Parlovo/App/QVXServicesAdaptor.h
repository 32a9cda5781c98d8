#pragma once

#include "Platform/Result.h"

#include <QDBusAbstractAdaptor>

inline const QString QVXServicesInterface = QStringLiteral("de.wexmure.parlovoSuite.Services");

// Dialling text another program hands over (its selection): into the dial
// panel, or at once. The text is checked as every number from outside is.
class QVXServices
{
public:
    virtual ~QVXServices() = default;
    virtual VoidResult dialWithParlovo(const QString &text) = 0;
    virtual VoidResult dialImmediateWithParlovo(const QString &text) = 0;
};

// The two services on the session bus, on the application's object:
//   dialWithParlovo(s)            the text into the dial panel
//   dialImmediateWithParlovo(s)   the text dialled at once (a service code only shown)
// An empty text does nothing; a refused one (too long, control characters) is
// answered with a D-Bus error that says why.
class QVXServicesAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "de.wexmure.parlovoSuite.Services")

public:
    // `parent` is the object registered on the bus, a QDBusContext; `services` must outlive the adaptor.
    QVXServicesAdaptor(QObject *parent, QVXServices &services);

public slots:
    void dialWithParlovo(const QString &text);
    void dialImmediateWithParlovo(const QString &text);

private:
    void answer(const VoidResult &result);

    QVXServices &m_services;
};
