// The rules by which ticking the tables and the "Importo ivato" boxes enables the price options.
#include "UiTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <string_view>

namespace sostavo::test
{
namespace
{

// Works on the bare window without a database. GoogleTest builds a new fixture for each test, so
// no tick or text carries over from one test to the next.
class OptionRules : public ::testing::Test
{
  protected:
    TVMainMenu window;

    // The default QWidget lets labels, buttons and fields be looked up in one loop, as
    // expectPriceOptionsEnabled does. The check is an EXPECT because ASSERT macros work only in
    // functions that return void.
    template <typename Widget = QWidget> Widget* find(const char* name)
    {
        auto* widget = window.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QCheckBox* box(const char* name) { return find<QCheckBox>(name); }
    QRadioButton* radio(const char* name) { return find<QRadioButton>(name); }
    QLineEdit* decimals() { return find<QLineEdit>("Edit1"); }

    // The seven controls that follow the "Importo ivato" boxes, all in the same state.
    void expectPriceOptionsEnabled(bool enabled)
    {
        for (const char* name :
             {"Label12", "RadioButton1", "RadioButton2", "RadioButton3", "Label13", "Edit1", "Label14"})
            EXPECT_EQ(find(name)->isEnabled(), enabled) << name;
    }

    // Called by the tests that click with the mouse; those that only use setChecked leave the
    // window hidden.
    void show()
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

TEST_F(OptionRules, EachTableEnablesItsOwnImportoIvatoBox)
{
    show();
    QTest::mouseClick(box("Chkmgart"), Qt::LeftButton);
    EXPECT_TRUE(box("ChkIvatomgart")->isEnabled());
    EXPECT_FALSE(box("ChkIvatomglis")->isEnabled());

    QTest::mouseClick(box("Chkmglis"), Qt::LeftButton);
    EXPECT_TRUE(box("ChkIvatomglis")->isEnabled());

    // The second click unticks articles. Its own box goes grey while the one for lists stays
    // enabled, so the two do not depend on each other.
    QTest::mouseClick(box("Chkmgart"), Qt::LeftButton);
    EXPECT_FALSE(box("ChkIvatomgart")->isEnabled());
    EXPECT_TRUE(box("ChkIvatomglis")->isEnabled());

    // Customers enable nothing.
    QTest::mouseClick(box("Chkcgana"), Qt::LeftButton);
    EXPECT_FALSE(box("ChkIvatomgart")->isEnabled());
    expectPriceOptionsEnabled(false);
}

// The second round runs with articles still ticked but its gross box unticked, so the options
// there can only follow the lists box.
TEST_F(OptionRules, EitherImportoIvatoBoxEnablesThePriceOptions)
{
    show();
    for (const char* table : {"Chkmgart", "Chkmglis"}) {
        SCOPED_TRACE(table);
        // Wrapped in QByteArray to compare the characters; == on two const char pointers would
        // compare addresses.
        const char* gross = QByteArray(table) == "Chkmgart" ? "ChkIvatomgart" : "ChkIvatomglis";
        // Ticking the table first enables its gross box, since a disabled box ignores mouse
        // clicks.
        box(table)->setChecked(true);
        expectPriceOptionsEnabled(false);
        QTest::mouseClick(box(gross), Qt::LeftButton);
        // Separates a click that did not land from a rule that did not work.
        ASSERT_TRUE(box(gross)->isChecked());
        expectPriceOptionsEnabled(true);
        QTest::mouseClick(box(gross), Qt::LeftButton);
        expectPriceOptionsEnabled(false);
    }
}

// The price options follow the tick of the gross box, not whether that box is enabled. Here it
// goes grey but stays ticked, so mode and decimals must survive.
TEST_F(OptionRules, UntickingArticlesLeavesItsImportoIvatoTickedAndTheOptionsEnabled)
{
    box("Chkmgart")->setChecked(true);
    box("ChkIvatomgart")->setChecked(true);
    radio("RadioButton2")->setChecked(true);
    decimals()->setText(QStringLiteral("3"));

    box("Chkmgart")->setChecked(false);

    EXPECT_FALSE(box("ChkIvatomgart")->isEnabled());
    EXPECT_TRUE(box("ChkIvatomgart")->isChecked());
    expectPriceOptionsEnabled(true);
    EXPECT_TRUE(radio("RadioButton2")->isChecked());
    EXPECT_EQ(decimals()->text(), "3");

    // Ticking articles again gives the box back as it was.
    box("Chkmgart")->setChecked(true);
    EXPECT_TRUE(box("ChkIvatomgart")->isEnabled());
    EXPECT_TRUE(box("ChkIvatomgart")->isChecked());
}

TEST_F(OptionRules, UntickingBothImportoIvatoBoxesClearsTheModeAndTheDecimals)
{
    struct Case {
        const char* mode;  // the radio button checked before, or none
        const char* typed; // the decimals typed before
    };
    // The typed texts cover a plain number, letters, an empty field and a "0" already there, since
    // clearing must end in "0" from each of them. The null mode covers the case with no radio
    // button chosen.
    const Case cases[] = {{"RadioButton1", "2"},
                          {"RadioButton2", "abc"},
                          {"RadioButton3", "4"},
                          {nullptr, ""},
                          {"RadioButton1", "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        box("Chkmgart")->setChecked(true);
        box("Chkmglis")->setChecked(true);
        box("ChkIvatomgart")->setChecked(true);
        box("ChkIvatomglis")->setChecked(true);
        // No button is checked at this point in the null case, because the round before ended with
        // all three cleared.
        if (c.mode)
            radio(c.mode)->setChecked(true);
        decimals()->setText(QString::fromLatin1(c.typed));

        // One box still ticked keeps everything.
        box("ChkIvatomgart")->setChecked(false);
        expectPriceOptionsEnabled(true);
        if (c.mode) {
            EXPECT_TRUE(radio(c.mode)->isChecked());
        }
        EXPECT_EQ(decimals()->text(), QString::fromLatin1(c.typed));

        box("ChkIvatomglis")->setChecked(false);
        expectPriceOptionsEnabled(false);
        // A click cannot uncheck a button in an exclusive group, so a chosen mode can go away only
        // if the window clears it itself.
        for (const char* name : {"RadioButton1", "RadioButton2", "RadioButton3"})
            EXPECT_FALSE(radio(name)->isChecked()) << name;
        EXPECT_EQ(decimals()->text(), "0");

        // Enabled again, the options come back empty: no mode chosen, "0" decimals.
        box("ChkIvatomglis")->setChecked(true);
        expectPriceOptionsEnabled(true);
        for (const char* name : {"RadioButton1", "RadioButton2", "RadioButton3"})
            EXPECT_FALSE(radio(name)->isChecked()) << name;
        EXPECT_EQ(decimals()->text(), "0");
        // Leaves both gross boxes unticked, so the next case starts from cleared options; the two
        // table boxes stay ticked.
        box("ChkIvatomglis")->setChecked(false);
    }
}

TEST_F(OptionRules, TheModesExcludeEachOther)
{
    show();
    box("Chkmgart")->setChecked(true);
    box("ChkIvatomgart")->setChecked(true);
    // The same window seen through the RunView interface, whose answers must agree with the
    // widgets after each click.
    RunView& view = window;
    EXPECT_TRUE(view.isRadioButton1Enabled());
    // The first button is listed again at the end, so going back to an earlier mode is tried as
    // well. The inner loop then checks it twice, with the same result.
    const std::pair<const char*, RunView::Tick> modes[] = {{"RadioButton1", RunView::Tick::RadioButton1},
                                                           {"RadioButton2", RunView::Tick::RadioButton2},
                                                           {"RadioButton3", RunView::Tick::RadioButton3},
                                                           {"RadioButton1", RunView::Tick::RadioButton1}};
    for (const auto& [clicked, clickedTick] : modes) {
        SCOPED_TRACE(clicked);
        QTest::mouseClick(radio(clicked), Qt::LeftButton);
        for (const auto& [name, tick] : modes) {
            // The string_view makes this a comparison of text; two plain pointers would be
            // compared by address.
            EXPECT_EQ(radio(name)->isChecked(), name == std::string_view(clicked)) << name;
            EXPECT_EQ(view.isTicked(tick), tick == clickedTick) << name;
        }
    }
}

} // namespace
} // namespace sostavo::test
