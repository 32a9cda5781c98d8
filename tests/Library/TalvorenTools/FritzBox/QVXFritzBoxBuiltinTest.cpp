// The fax backend's build of the box model: the same model with the five built-in countries.
#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"

#include <gtest/gtest.h>

namespace {

TEST(QVXFritzBoxBuiltinTest, ModelWorksWithTheBuiltInNumbering)
{
    const std::shared_ptr<QVXFritzBox> model = QVXFritzBox::create();
    EXPECT_EQ(QVXTelephoneNumbering::telephoneCountries().size(), 5);
    ASSERT_NE(model->telephoneNumbering(), nullptr);
    model->setBoxHTTPHostName(QStringLiteral("127.0.0.2"));
    const Result<URLRequest> sessionPage = model->boxURLRequestOfType(QVXFritzBoxRequestSessionInfo);
    ASSERT_TRUE(sessionPage.ok());
    EXPECT_EQ(sessionPage->url.query(), QStringLiteral("getpage=../html/login_sid.xml"));
}

} // namespace
