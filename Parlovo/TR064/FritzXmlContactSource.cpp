/*
 * Cuts stored byte ranges out of the shared document as views without copying, so a view is valid
 * only while something keeps that document alive; without a document it is empty.
 */
#include "Parlovo/TR064/FritzXmlContactSource.h"

QByteArrayView FritzXmlContactSource::markup() const
{
    if (!m_data)
        return {};
    return QByteArrayView(*m_data->document).sliced(m_data->markupBegin, m_data->markupEnd - m_data->markupBegin);
}

QByteArrayView FritzXmlPhoneBookFrame::head() const
{
    return m_document ? QByteArrayView(*m_document).sliced(m_headBegin, m_headEnd - m_headBegin) : QByteArrayView();
}

QByteArrayView FritzXmlPhoneBookFrame::tail() const
{
    return m_document ? QByteArrayView(*m_document).sliced(m_tailBegin) : QByteArrayView();
}
