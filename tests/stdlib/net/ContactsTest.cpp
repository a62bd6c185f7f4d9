// The contact store in a temporary folder: cards made, found, changed and removed by programs, and cards
// written by other programs keeping everything the program did not change.
#include "NetRun.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace tolvarine {
namespace {

using namespace testing;

// The contact store's state lives in the temporary folder and not in the program, so a test that
// calls `run` twice shows what was really written: the second program starts afresh and knows just
// what the card files hold. GoogleTest builds a new fixture for each test, so no cards carry over
// from one test to the next.
class ContactsTest : public ::testing::Test {
protected:
    ContactsTest() {
        host.settings[RunSetting::contactsFolder] = folder.folder().string();
        // The host answers a personal data question from this set; without the entry it would deny
        // the program its contacts.
        host.granted.insert(PersonalData::contacts);
    }
    std::string run(const std::string& program) { return runProgramWith(program, host).output; }
    // The order of a directory iteration is unspecified, so a caller may rely on the number of
    // cards but not on which one comes first.
    std::vector<std::filesystem::path> cards() const {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder.folder()))
            if (entry.path().extension() == ".vcf") found.push_back(entry.path());
        return found;
    }
    // A file that cannot be opened gives an empty text, so a search in it fails rather than
    // passing by accident.
    static std::string fileText(const std::filesystem::path& path) {
        std::ifstream in(path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TestCertificate folder; // a temporary folder
    SettingsHost host;
};

TEST_F(ContactsTest, ContactsAreMadeFoundChangedAndRemoved) {
    // Deleting before the first save must print the error and give False. Ann is saved twice and
    // Bo once, yet the count is 2: the second save of the same object updates its card instead of
    // adding another. The "|" after Bo shows that an empty last name leaves no trailing space.
    EXPECT_EQ(run("Var c As Object = Contacts.Create(\"Ann\", \"Lee\")\n"
                  "Print c.Delete()\n"
                  "c.Email = \"Ann@Example.com\"\nc.Phone = \"+41 (31) 555-12\"\nc.City = \"Bern\"\n"
                  "c.Birthday = \"1990-02-28\"\nc.Company = \"Lee; Sons\"\n"
                  "Print c.Save()\nc.JobTitle = \"Boss\"\nPrint c.Save()\n"
                  "Var d As Object = Contacts.Create(\"Bo\", \"\")\nPrint d.FullName() + \"|\"\nd.Save()\n"
                  "Print Contacts.Count()\n"),
              "[ERROR] Cannot delete unsaved contact\nFalse\nTrue\nTrue\nBo|\n2\n");
    ASSERT_EQ(cards().size(), 2u);
    // Zeroed first, so a failing `stat` leaves mode 0 and the check below fails. The mask keeps
    // the permission bits, and 0600 is reading and writing for the owner alone.
    struct stat info {};
    stat(cards()[0].c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A new program reads the cards back. Bo comes first although Ann was saved first and "Ann
    // Lee" sorts before "Bo". Phone numbers match without their punctuation: "+41 (31) 555-12" and
    // "+4131 55512" both reduce to +413155512, while the fragment "555" finds nothing. Saving the
    // deleted contact must fail and not bring its card back.
    EXPECT_EQ(run("For Each c In Contacts.All()\n  Print c.FullName()\nNext\n"
                  "Var a As Object = Contacts.Search(\"ANN l\")[0]\n"
                  "Print a.Email + \" \" + a.Phone + \" \" + a.City + \" \" + a.Birthday + \" \" + a.Company "
                  "+ \" \" + a.JobTitle\n"
                  "Print Contacts.SearchByEmail(\"ann@example.COM\").Count\n"
                  "Print Contacts.SearchByPhone(\"+4131 55512\").Count\n"
                  "Print Contacts.SearchByPhone(\"555\").Count\n"
                  "Print Contacts.Search(\"zed\")\n"
                  "Print a.Delete()\nPrint Contacts.Count()\nPrint a.Save()\n"),
              "Bo\nAnn Lee\n"
              "Ann@Example.com +41 (31) 555-12 Bern 1990-02-28 Lee; Sons Boss\n"
              "1\n1\n0\n[]\n"
              "True\n1\n[ERROR] Failed to update contact: The contact could not be found.\nFalse\n");
}

TEST_F(ContactsTest, SavingKeepsWhatTheProgramDidNotChange) {
    // Two addresses, two numbers, a group prefix, a quoted colon in a parameter and an unknown
    // property: details a program cannot see through the Contact object but a save has to carry
    // over. In the folded note, the line break and one space belong to the folding, so the second
    // space stays as the one between "across" and "two".
    std::ofstream(folder.folder() / "ext.vcf")
        << "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:ext\r\n"
           "N:Muster;Max;;;\r\nFN:Max Muster\r\n"
           "item1.EMAIL;TYPE=WORK:max@work.example\r\n"
           "EMAIL;TYPE=HOME:max@home.example\r\n"
           "TEL;TYPE=CELL:079 1\r\nTEL;TYPE=HOME:031 2\r\n"
           "NOTE:folded across\r\n  two lines\r\n"
           "CATEGORIES:Family,Friends\r\nX-CUSTOM;X-A=\"b:c\":kept\r\n"
           "PHOTO;ENCODING=b;TYPE=JPEG:AAAA\r\nBDAY:1980-05-17\r\nEND:VCARD\r\n";
    // Setting Email must change the first address, the WORK one, and leave the HOME one. The
    // birthday is given day first but is the date the card already has, so the file must still
    // show 1980-05-17.
    EXPECT_EQ(run("Var m As Object = Contacts.All()[0]\n"
                  "Print m.Note + \"|\" + m.Phone + \"|\" + m.ImageAvailable\n"
                  "m.Email = \"max@new.example\"\nm.Birthday = \"17.05.1980\"\n"
                  "Print m.Save()\n"
                  "For Each g In Contacts.Groups()\n  Print g.Name\nNext\n"),
              "folded across two lines|079 1|True\nTrue\nFamily\nFriends\n");
    const std::string card = fileText(folder.folder() / "ext.vcf");
    // Each fragment includes its line end, so a value with something appended would not match. The
    // order of the lines is left open.
    for (const char* line :
         {"item1.EMAIL;TYPE=WORK:max@new.example\r\n", "EMAIL;TYPE=HOME:max@home.example\r\n",
          "TEL;TYPE=CELL:079 1\r\n", "TEL;TYPE=HOME:031 2\r\n", "X-CUSTOM;X-A=\"b:c\":kept\r\n",
          "PHOTO;ENCODING=b;TYPE=JPEG:AAAA\r\n", "BDAY:1980-05-17\r\n", "CATEGORIES:Family,Friends\r\n",
          "N:Muster;Max;;;\r\n"})
        EXPECT_NE(card.find(line), std::string::npos) << line << "\n" << card;
}

TEST_F(ContactsTest, EveryCardOfAFileIsReadAndASaveKeepsTheOthers) {
    const std::string ann = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:ann\r\nN:Alder;Ann;;;\r\nFN:Ann Alder\r\n"
                            "EMAIL:ann@example.org\r\nEND:VCARD\r\n";
    // Bare line feeds and no UID, unlike the first card. As the last card in the file it is
    // compared byte for byte at the end, so a save that normalised line ends would show.
    const std::string cid = "BEGIN:VCARD\nVERSION:3.0\nN:Chen;Cid;;;\nFN:Cid Chen\nEND:VCARD\n";
    // vCard 2.1: a quoted-printable note over soft line breaks and an AGENT card inside the card.
    const std::string qpNote = "NOTE;ENCODING=QUOTED-PRINTABLE:Caf=C3=A9 and=\r\n more=\r\n text\r\n";
    // The inner END:VCARD must not end the outer card. A reader that stopped there would lose
    // Bea's phone number and X-AFTER, which follow it.
    const std::string agent = "AGENT:\r\nBEGIN:VCARD\r\nVERSION:2.1\r\nN:Agent;Ada\r\nEND:VCARD\r\n";
    const std::string bea = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Berg;Bea\r\n" + qpNote + agent +
                            "TEL;CELL:079 5\r\nX-AFTER:kept\r\nEND:VCARD\r\n";
    std::ofstream(folder.folder() / "three.vcf") << ann << bea << cid;
    // A directory with the card extension and, next, a file without a card: both must be passed
    // over, leaving the count at 3.
    std::filesystem::create_directory(folder.folder() / "folder.vcf");
    std::ofstream(folder.folder() / "empty.vcf") << "no card here";
    // Bea's card is rewritten in the middle of the file and Ann's is then removed from its start,
    // so the second change has to work on the file as the first one left it.
    EXPECT_EQ(run("Print Contacts.Count()\n"
                  "For Each c In Contacts.All()\n  Print c.FullName() + \"|\" + c.Phone\nNext\n"
                  "Var b As Object = Contacts.Search(\"Bea\")[0]\n"
                  "b.Email = \"bea@example.org\"\nPrint b.Save()\n"
                  "Print Contacts.Search(\"Ann\")[0].Delete()\n"
                  "Print Contacts.Count()\n"),
              "3\nAnn Alder|\nBea Berg|079 5\nCid Chen|\nTrue\nTrue\n2\n");
    const std::string file = fileText(folder.folder() / "three.vcf");
    EXPECT_EQ(file.find("UID:ann"), std::string::npos) << file;
    EXPECT_TRUE(file.ends_with(cid)) << file;
    // TEL and X-AFTER are searched for as one piece, so they must also stay next to each other.
    for (const std::string& kept : {qpNote, agent, std::string("TEL;CELL:079 5\r\nX-AFTER:kept\r\n"),
                                    std::string("EMAIL;TYPE=HOME:bea@example.org\r\n")})
        EXPECT_NE(file.find(kept), std::string::npos) << kept << "\n" << file;
    // Bea's new address, then an empty line for Cid, who has none.
    EXPECT_EQ(run("For Each c In Contacts.All()\n  Print c.Email\nNext\n"), "bea@example.org\n\n");
}

TEST_F(ContactsTest, ACardThatIsNotThereOrAFolderThatCannotBeMadeIsAnError) {
    // The proc file system lets no one create directories, so this holds even when the tests run
    // as root.
    host.settings[RunSetting::contactsFolder] = "/proc/no-such-folder/contacts";
    const std::string out = run("Print Contacts.All()\nPrint Contacts.Count()\n");
    EXPECT_TRUE(out.starts_with("[ERROR] Failed to fetch contacts: ")) << out;
    // This ties the empty list to the first error and the start of the second error to the list.
    // The reasons after the colons are left open.
    EXPECT_NE(out.find("\n[]\n[ERROR] Failed to count contacts: "), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with("\n0\n")) << out;
}

} // namespace
} // namespace tolvarine
