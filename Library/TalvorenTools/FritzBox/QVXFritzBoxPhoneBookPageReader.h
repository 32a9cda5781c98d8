#pragma once

class QVXFritzBox;
class QVXWebPageSnapshot;

// Reads the classic phone book from the box's phone-book page, the last page of
// the web page chain. The phone-book code plugs it into the chain.
class QVXFritzBoxPhoneBookPageReader
{
public:
    virtual ~QVXFritzBoxPhoneBookPageReader() = default;

    // On the main thread, with the page as it stood once its scripts had run.
    virtual void phoneBookDidLoad(QVXFritzBox &box, const QVXWebPageSnapshot &page) = 0;
};
