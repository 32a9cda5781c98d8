#pragma once

#include "tests/fakebox/capi/CapiCallHandler.h"

class TamControl;

// The far end of a call to the answering-machine control: takes three
// control blocks as INFO_REQ user-user data, each checked byte for byte (the
// message number in byte 14 of the third is the only byte that varies), then
// deletes that message and answers as the settings say. A block that differs
// is a protocol error and ends the exchange without an answer.
class TamControlStation final : public CapiCallHandler
{
public:
    explicit TamControlStation(TamControl &control) : m_control(control) {}

    void infoRequested(CapiCall &call, const QByteArray &calledNumber, const QByteArray &userUserData) override;

    // The blocks as the box expects them, `messageNumber` in the third.
    static QByteArray expectedBlock(int block, quint8 messageNumber);

private:
    void answer(CapiCall &call, int messageNumber);

    TamControl &m_control;
    int m_blocksTaken = 0;
    bool m_broken = false;
};
