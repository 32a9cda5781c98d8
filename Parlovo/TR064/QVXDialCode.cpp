/*
 * Turns a dial code as typed or stored into its bare form, and back into the form with one prefix.
 */
#include "Parlovo/TR064/QVXDialCode.h"

#include "Parlovo/TR064/FritzXmlStringAdditions.h"

QString QVXDialCode::prefix(Kind kind)
{
    return kind == Kind::SpeedDial ? QStringLiteral("**7") : QStringLiteral("**8");
}

QVXDialCode QVXDialCode::parse(Kind kind, QStringView text)
{
    QString code = FritzXmlStringAdditions::stringByRemovingPrefix(text.trimmed().toString(), prefix(kind));
    if (kind == Kind::Vanity)
        return QVXDialCode(kind, code.toUpper());
    // Only a lone digit is padded; "12", "123" and the empty code stay as they are.
    if (code.size() == 1 && code.front() >= u'0' && code.front() <= u'9')
        code.prepend(u'0');
    return QVXDialCode(kind, code);
}

QString QVXDialCode::stored() const
{
    return m_code.isEmpty() ? QString() : prefix(m_kind) + m_code;
}
