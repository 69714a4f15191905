// The widget factory: one creator per key, the first registration wins.
#include <gtest/gtest.h>

#include <algorithm>

#include "gui/widget_factory.h"
#include "gui_fixtures.h"

using namespace guitest;
using velm::gui::CWidgetFactory;

namespace {

// Each creator returns a widget made with new and no reference taken; the caller wraps it in
// CWidgetPtrT, which then holds the first count, or deletes it.
CWidget* MakeFirst() { return new ProbeWidget(L"first"); }
CWidget* MakeSecond() { return new ProbeWidget(L"second"); }

} // namespace

// The second Register on the same key returns false and leaves MakeFirst in place, so the made
// widget's id is "first". Keys match exactly: a different case, a trailing space or an empty key
// each throw UnknownKeyError.
TEST(WidgetFactory, FirstRegistrationWinsAndKeysAreExact) {
    CWidgetFactory& factory = CWidgetFactory::Instance();
    EXPECT_TRUE(factory.Register(L"factory_test_kind", &MakeFirst));
    EXPECT_FALSE(factory.Register(L"factory_test_kind", &MakeSecond));
    EXPECT_TRUE(factory.IsRegistered(L"factory_test_kind"));

    CWidgetPtrT made(factory.CreateObject(L"factory_test_kind"));
    ASSERT_TRUE(made);
    EXPECT_EQ(L"first", made->GetId());
    EXPECT_EQ(1, made->GetRefCount());  // the creator handed it over uncounted

    EXPECT_THROW(factory.CreateObject(L"Factory_Test_Kind"), CWidgetFactory::UnknownKeyError);
    EXPECT_THROW(factory.CreateObject(L"factory_test_kind "), CWidgetFactory::UnknownKeyError);
    EXPECT_THROW(factory.CreateObject(L""), CWidgetFactory::UnknownKeyError);

    // GetKeys comes back sorted and lists this key once despite the two registrations.
    const std::vector<std::wstring> keys = factory.GetKeys();
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(1, std::count(keys.begin(), keys.end(), L"factory_test_kind"));
}

// RegisterWidget<ProbeWidget> installs a default creator; its raw result has a zero count, so the
// test deletes it by hand.
TEST(WidgetFactory, DefaultCreatorsMakeUncountedWidgets) {
    velm::gui::RegisterWidget<ProbeWidget>(L"factory_test_probe");
    CWidget* raw = CWidgetFactory::Instance().CreateObject(L"factory_test_probe");
    ASSERT_NE(nullptr, dynamic_cast<ProbeWidget*>(raw));
    EXPECT_EQ(0, raw->GetRefCount());
    EXPECT_EQ(0, raw->GetLayer());
    EXPECT_EQ(0, raw->GetBroadcastMask());
    delete raw;
}
