// The forms designed in a window: chosen from the editor text, written by the form-code writers into the
// tab's file and read back, with the selection carried over by name and every change announced once.

#include "StateTestSupport.h"
#include "ide/state/FormModelSignals.h"

#include "ide/state/FormsOfText.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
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

// The designer shows the window of the file in the editor, never one of a file shown before: a window
// statement that keeps no variable shows that window, to which nothing can be added or written.
TEST_F(Designing, TheDesignedWindowIsAlwaysOneOfTheFileInTheEditor) {
    s.chooseFirstForm();
    ASSERT_EQ(s.currentForm()->title, "First");
    const QString second = window.path(QStringLiteral("Second.code"));
    const QString secondText = QStringLiteral("Form.Window(\"Two\", 300, 200)\nPrint 1\n");
    ASSERT_TRUE(writeText(second, secondText));
    s.openFileAt(second);
    s.chooseFirstForm();
    const auto shown = s.currentForm();
    EXPECT_EQ(shown->title, "Two");
    EXPECT_EQ(shown->formWidth, 300);
    EXPECT_FALSE(shown->sourceVarName);
    EXPECT_TRUE(shown->controls.empty());
    FormControl added(FormControlType::Button, "button1", 10, 10);
    s.formWriter().insertControlCode(added);
    EXPECT_EQ(s.editor().currentFileContent(), secondText);
    EXPECT_EQ(readText(file), kTwoForms); // the other file is left alone

    // A read-back of a text whose last window variable went shows no window of the text before.
    s.switchToTab(s.openTabs()[0]);
    s.chooseFirstForm();
    s.applyEditedSource(QStringLiteral("Print 2\n"));
    EXPECT_NE(s.currentForm()->title, "First");
    EXPECT_TRUE(s.currentForm()->controls.empty());
}

// A file's own byte-order mark and CR-only line ends stay through every write of the designer and a save.
TEST_F(Designing, AWriteKeepsTheFilesByteOrderMarkAndItsCarriageReturns) {
    const QString path = window.path(QStringLiteral("Old.code"));
    const QByteArray bom("\xEF\xBB\xBF");
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    raw.write(bom + "Var f As Object = Form.Window(\"Old\", 400, 300)\rf.AddButton(\"ok\", 10, 20)\rf.Show()\r");
    raw.close();
    s.openFileAt(path);
    s.chooseFirstForm();
    ASSERT_EQ(s.currentForm()->title, "Old");
    auto ok = s.currentForm()->control("ok");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->sourceLine, 2);
    s.formWriter().updateControlPosition(*ok, 30, 40);
    FormControl added(FormControlType::Label, "label1", 10, 60);
    s.formWriter().insertControlCode(added);
    const QByteArray expected = bom + "Var f As Object = Form.Window(\"Old\", 400, 300)\rf.AddButton(\"ok\", 30, 40)\r"
                                      "f.AddLabel(\"label1\", 10, 60, {\"Width\": 120, \"Height\": 22, \"Text\": \"Label\"})\r"
                                      "f.Show()\r";
    s.flushFileWrites(); // the file is written on a thread of its own
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_EQ(raw.readAll(), expected);
    raw.close();
    EXPECT_TRUE(s.saveFile());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_EQ(raw.readAll(), expected);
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
    EXPECT_EQ(s.editor().currentFileContent(), expected);
    s.flushFileWrites();
    EXPECT_EQ(readText(file), expected);
    EXPECT_FALSE(s.editor().isModified());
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
    EXPECT_TRUE(s.editor().isModified());
    EXPECT_TRUE(s.openTabs().back().isModified);

    s.chooseForm(0);
    s.applyEditedSource(QStringLiteral("// none\n"));
    EXPECT_TRUE(s.parsedForms().empty());
    ASSERT_TRUE(s.currentForm()); // the last form stays on show
    EXPECT_EQ(s.editor().detectedFormCount(), 0);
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

// The form menu and the designer take the forms read off the GUI thread only while that read is of the
// text as it stands: after an edit, in the editor or by a writer, they show the new text's forms, whether
// the read of it is done, under way or not begun.
TEST_F(Designing, TheMenuAndTheDesignerShowTheFormsOfTheTextAsItStands) {
    const auto readDone = [&] {
        const QDeadlineTimer limit(30000);
        while (!s.formsOfText().hasRead(s.editor().currentFileContent()) && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return s.formsOfText().hasRead(s.editor().currentFileContent());
    };
    const QStringList two = {QStringLiteral("f \u2014 \"First\""), QStringLiteral("g \u2014 \"Second\"")};
    ASSERT_TRUE(readDone()); // opening the file started it
    EXPECT_EQ(s.formMenuCaptions(), two);
    for (const QString& padding : {QString(), QStringLiteral("// ") + QString(70 * 1024, QLatin1Char('x'))}) {
        SCOPED_TRACE(padding.size());
        QString text = padding + QLatin1Char('\n') + kTwoForms;
        text.replace(QStringLiteral("\"Second\""), QStringLiteral("\"Later\""));
        text += QStringLiteral("Var h As Object = Form.Window(\"Third\", 300, 200)\nh.AddLabel(\"note\", 5, 5)\n");
        s.editText(text);
        const QStringList three = {two[0], QStringLiteral("g \u2014 \"Later\""), QStringLiteral("h \u2014 \"Third\"")};
        EXPECT_EQ(s.formMenuCaptions(), three); // the kept read is of the text before
        s.chooseForm(2);
        EXPECT_EQ(s.currentForm()->title, "Third");
        s.formsOfText().read(s.editor().currentFileContent());
        ASSERT_TRUE(readDone());
        EXPECT_EQ(s.formMenuCaptions(), three);
        s.chooseForm(1);
        EXPECT_EQ(s.currentForm()->title, "Later");

        // A designer write: the designer reads back the written text, and the menu names it so.
        s.formWriter().updateFormTitle("Renamed");
        EXPECT_EQ(s.currentForm()->title, "Renamed");
        EXPECT_EQ(s.formMenuCaptions()[1], QStringLiteral("g \u2014 \"Renamed\""));
        // The model read back is of the new text: a second write lands on its own statement.
        s.formWriter().updateFormSize(250, 150);
        EXPECT_TRUE(s.editor().currentFileContent().contains(
            QStringLiteral("g As Object = Form.Window(\"Renamed\", 250, 150)")));
        EXPECT_EQ(s.currentForm()->formWidth, 250);
        ASSERT_EQ(s.currentForm()->controls.size(), 1u);
        EXPECT_EQ(s.currentForm()->controls[0]->name, "ok");
        s.formWriter().updateControlPosition(*s.currentForm()->controls[0], 7, 8);
        EXPECT_TRUE(s.editor().currentFileContent().contains(QStringLiteral("g.AddButton(\"ok\", 7, 8)")));
        EXPECT_TRUE(s.editor().currentFileContent().contains(QStringLiteral("f.AddButton(\"ok\", 10, 20)")));
    }
}

} // namespace
} // namespace tolvarine::testing
