// The forms designed in a window: chosen from the editor text, written by the form-code writers into the
// tab's file and read back, with the selection carried over by name and every change announced once.

#include "StateTestSupport.h"
#include "ide/state/FormModelSignals.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace tolvarine::testing {
namespace {

const QString kTwoForms = QStringLiteral("Var f As Object = Form.Window(\"First\", 400, 300)\n"
                                         "f.AddButton(\"ok\", 10, 20)\n"
                                         "f.AddLabel(\"hint\", 10, 60)\n"
                                         "f.Show()\n"
                                         "Var g As Object = Form.Window(\"Second\", 200, 100)\n"
                                         "g.AddButton(\"ok\", 1, 2)\n");

struct Designing : ::testing::Test {
    Window window;
    AppState& s = *window.state;
    QString file = window.path(QStringLiteral("Main.code"));
    void SetUp() override {
        ASSERT_TRUE(writeText(file, kTwoForms));
        s.openFileAt(file);
    }
};

TEST_F(Designing, TheCurrentFormIsNeverAbsentAndChoosingAFormAnnouncesIt) {
    Window fresh;
    ASSERT_TRUE(fresh.state->currentForm());
    EXPECT_TRUE(fresh.state->currentForm()->controls.empty());
    EXPECT_FALSE(fresh.state->selectedFormControl());
    fresh.state->chooseFirstForm(); // a text without forms changes nothing
    EXPECT_TRUE(fresh.state->parsedForms().empty());

    QSignalSpy forms(&s, &AppState::formsChanged);
    s.chooseFirstForm();
    EXPECT_EQ(forms.count(), 1);
    ASSERT_EQ(s.parsedForms().size(), 1u);
    EXPECT_EQ(s.currentForm()->title, "First");
    s.chooseForm(1);
    EXPECT_EQ(forms.count(), 2);
    EXPECT_EQ(s.parsedForms().size(), 2u);
    EXPECT_EQ(s.selectedFormIndex(), 1);
    EXPECT_EQ(s.currentForm()->title, "Second");
    s.chooseForm(2); // beyond the forms: nothing
    EXPECT_EQ(s.selectedFormIndex(), 1);
    EXPECT_EQ(AppState::formCaption(*s.currentForm()), QStringLiteral("g \u2014 \"Second\""));
}

TEST_F(Designing, AWriterSavesTheTabAndReselectsTheControlByNameInTheFreshForm) {
    s.chooseForm(0);
    const auto before = s.currentForm();
    s.setSelectedFormControl(before->control("ok"));
    QSignalSpy forms(&s, &AppState::formsChanged);
    QSignalSpy selection(&s, &AppState::formSelectionChanged);
    s.formWriter().updateControlPosition(*s.selectedFormControl(), 30, 40);

    const QString expected =
        QString(kTwoForms).replace(QStringLiteral("\"ok\", 10, 20"), QStringLiteral("\"ok\", 30, 40"));
    EXPECT_EQ(s.currentFileContent(), expected);
    EXPECT_EQ(readText(file), expected);
    EXPECT_FALSE(s.isModified());
    EXPECT_FALSE(s.openTabs().front().isModified);
    EXPECT_NE(s.currentForm(), before);
    ASSERT_TRUE(s.selectedFormControl());
    EXPECT_EQ(s.selectedFormControl(), s.currentForm()->control("ok"));
    EXPECT_EQ(s.selectedFormControl()->x, 30);
    // One announcement of each, after the whole read-back.
    EXPECT_EQ(forms.count(), 1);
    EXPECT_EQ(selection.count(), 1);

    // A control deleted from the code leaves nothing selected.
    s.formWriter().deleteControlCode(*s.selectedFormControl());
    EXPECT_FALSE(s.selectedFormControl());
    EXPECT_FALSE(s.currentForm()->control("ok"));
    EXPECT_EQ(s.parsedForms().size(), 2u);
}

TEST_F(Designing, ATextWithoutAFileStaysModifiedAndTheIndexFallsBackToTheFirstForm) {
    s.newFile();
    s.editText(
        QStringLiteral("Var f As Object = Form.Window(\"Only\", 400, 300)\nf.AddButton(\"b\", 1, 2)\n"));
    s.chooseForm(0);
    s.formWriter().updateControlPosition(*s.currentForm()->control("b"), 5, 6);
    EXPECT_TRUE(s.isModified());
    EXPECT_TRUE(s.openTabs().back().isModified);

    s.chooseForm(0);
    s.applyEditedSource(QStringLiteral("// none\n"));
    EXPECT_TRUE(s.parsedForms().empty());
    ASSERT_TRUE(s.currentForm()); // the last form stays on show
    EXPECT_EQ(s.detectedFormCount(), 0);
}

TEST_F(Designing, TheDesignedFormSignalsFollowTheReplacedForm) {
    s.chooseForm(0);
    s.setSelectedFormControl(s.currentForm()->control("hint"));
    QSignalSpy formFields(&s.designedFormSignals(), &FormModelSignals::formChanged);
    QSignalSpy controlFields(&s.designedFormSignals(), &FormModelSignals::controlChanged);
    s.formWriter().updateControlPosition(*s.currentForm()->control("ok"), 11, 21);
    s.currentForm()->set<&FormDefinition::title>(std::string("Renamed"));
    s.selectedFormControl()->set<&FormControl::x>(99.0);
    EXPECT_EQ(formFields.count(), 1);
    EXPECT_EQ(controlFields.count(), 1);
}

} // namespace
} // namespace tolvarine::testing
