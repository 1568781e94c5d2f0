#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/app/standard_sheets.h"
#include "app/features/ai/views/ai_settings_sheet.h"
#include "app/features/workspace/views/sheet_router.h"
#include "app/state/advisor_model.h"
#include "app/state/workspace_view_model.h"
#include "app_core_fixture.h"
#include "support/temp_tree.h"

namespace quorvane::app {
namespace {

const std::vector<std::string> kSavedKeys = {"ai.provider", "ai.model", "ai.baseURL", "ai.maximumOutputTokens",
                                             "ai.includesPathHints"};

// A settings sheet over a view model with memory settings and credentials; counts its dismissals.
struct SettingsSheet {
    test::WorkspaceFixture services;
    std::unique_ptr<WorkspaceViewModel> model;
    std::unique_ptr<AISettingsSheet> sheet;
    int dismissed = 0;

    explicit SettingsSheet(std::optional<AIProviderKind> provider = std::nullopt) {
        if (provider) services.settings->setText("ai.provider", std::string(toWire(*provider)));
        model = services.make();
        services.settings->clearWrites();
        open();
    }
    void open() {
        sheet.reset();
        sheet = std::make_unique<AISettingsSheet>(
            model->advisor(), [this] { ++dismissed; }, nullptr, services.settings);
        sheet->show();
    }

    template <class T>
    T* child(const char* name) const {
        T* found = sheet->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    QLineEdit* field(const char* name) const { return child<QLineEdit>(name); }
    QAbstractButton* button(const char* name) const { return child<QAbstractButton>(name); }
    bool shows(const char* name) const { return child<QWidget>(name)->isVisibleTo(sheet.get()); }
    std::string text(const char* name) const { return child<QLabel>(name)->text().toStdString(); }

    // As the user picks it from the list.
    void choose(AIProviderKind kind) const {
        auto* picker = child<QComboBox>("providerPicker");
        const int index = int(kind);
        picker->setCurrentIndex(index);
        emit picker->activated(index);
    }
    void retype(const char* name, const QString& text) const {
        QLineEdit* edit = field(name);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    std::vector<std::string> writtenKeys() const {
        std::vector<std::string> keys;
        for (const auto& write : services.settings->writes()) keys.push_back(write.key);
        return keys;
    }
    // The label of the row holding the key field.
    std::string keyTitle() const { return field("keyField")->accessibleName().toStdString(); }
};

TEST(AISettingsSheet, ProviderChoiceShowsItsRowsAndCancelWritesNothing) {
    SettingsSheet s(AIProviderKind::ollama);
    EXPECT_EQ(s.field("modelField")->text(), QStringLiteral("gemma3"));
    EXPECT_EQ(s.field("addressField")->text(), QStringLiteral("http://127.0.0.1:11434"));
    EXPECT_FALSE(s.shows("keyField"));
    EXPECT_EQ(s.sheet->size(), QSize(590, 530));
    s.services.settings->clearWrites();

    s.choose(AIProviderKind::openAI);
    EXPECT_EQ(s.sheet->draft().aiProvider(), AIProviderKind::openAI);
    EXPECT_EQ(s.model->advisor().aiProvider(), AIProviderKind::ollama); // not before "Speichern"
    EXPECT_EQ(s.field("modelField")->text(), QStringLiteral("gpt-5.6-luna"));
    EXPECT_EQ(s.field("addressField")->text().toStdString(), *defaultBaseURL(AIProviderKind::openAI));
    EXPECT_TRUE(s.shows("keyField"));
    EXPECT_EQ(s.keyTitle(), "API-Schlüssel");
    EXPECT_EQ(s.text("keyStatus"), "Kein Schlüssel gespeichert");
    EXPECT_FALSE(s.shows("removeKeyButton"));

    // A typed model goes to the draft and survives the next switch; the view model keeps its own.
    s.retype("modelField", QStringLiteral("eigenes-modell"));
    EXPECT_EQ(s.sheet->draft().aiModel(), "eigenes-modell");
    EXPECT_EQ(s.model->advisor().aiModel(), "gemma3");
    s.choose(AIProviderKind::anthropic);
    EXPECT_EQ(s.field("modelField")->text(), QStringLiteral("eigenes-modell"));

    // "Aus": only the picker and the card, 350 high.
    s.choose(AIProviderKind::disabled);
    EXPECT_EQ(s.sheet->size(), QSize(590, 350));
    EXPECT_TRUE(s.shows("providerCard"));
    for (const char* hidden :
         {"modelField", "addressField", "keyField", "tokenStepper", "pathHintsSwitch", "privacyNote", "warningLine"})
        EXPECT_FALSE(s.shows(hidden)) << hidden;

    s.choose(AIProviderKind::lmStudio);
    s.button("cancelButton")->click();
    EXPECT_EQ(s.dismissed, 1);
    s.button("closeButton")->click();
    EXPECT_EQ(s.dismissed, 2);
    EXPECT_TRUE(s.writtenKeys().empty());
    EXPECT_EQ(s.services.settings->text("ai.provider"), "ollama");
    EXPECT_EQ(s.model->advisor().aiProvider(), AIProviderKind::ollama);
}

// The window acts on what the settings file holds: a choice reaches the view model (its status in
// the footer, the advisor's values) only through "Speichern"; "Abbrechen" or the close button leave
// it as it was, without a single change signal.
TEST(AISettingsSheet, AChoiceAppliesOnlyOnSave) {
    for (const char* leave : {"cancelButton", "closeButton", "saveButton"}) {
        SCOPED_TRACE(leave);
        SettingsSheet s(AIProviderKind::openAI);
        s.model->advisor().setIsAISettingsPresented(true);
        s.services.settings->clearWrites();
        const std::string statusBefore = s.model->advisor().aiProviderStatus();
        EXPECT_EQ(statusBefore, "OpenAI · Schlüssel fehlt");
        int changes = 0;
        QObject::connect(&s.model->advisor(), &AdvisorModel::settingsChanged, [&] { ++changes; });

        s.choose(AIProviderKind::ollama);
        s.retype("modelField", QStringLiteral("llama-lokal"));
        s.button("tokensUp")->click();
        s.button("pathHintsSwitch")->click();
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(s.model->advisor().aiProviderStatus(), statusBefore);

        s.button(leave)->click();
        const AdvisorModel& advisor = s.model->advisor();
        if (std::string(leave) == "saveButton") {
            EXPECT_EQ(advisor.aiProvider(), AIProviderKind::ollama);
            EXPECT_EQ(advisor.aiProviderStatus(), "Ollama · lokal");
            EXPECT_EQ(advisor.aiModel(), "llama-lokal");
            EXPECT_EQ(advisor.aiBaseURL(), *defaultBaseURL(AIProviderKind::ollama));
            EXPECT_EQ(advisor.aiMaximumOutputTokens(), 800);
            EXPECT_TRUE(advisor.aiIncludesPathHints());
            EXPECT_EQ(s.writtenKeys(), kSavedKeys);
            EXPECT_EQ(s.services.settings->text("ai.provider"), "ollama");
            EXPECT_EQ(s.services.settings->text("ai.model"), "llama-lokal");
            EXPECT_FALSE(advisor.isAISettingsPresented());
        } else {
            EXPECT_EQ(s.dismissed, 1);
            EXPECT_EQ(changes, 0);
            EXPECT_EQ(advisor.aiProvider(), AIProviderKind::openAI);
            EXPECT_EQ(advisor.aiProviderStatus(), statusBefore);
            EXPECT_EQ(advisor.aiModel(), "gpt-5.6-luna");
            EXPECT_EQ(advisor.aiMaximumOutputTokens(), AdvisorModel::kDefaultMaximumOutputTokens);
            EXPECT_FALSE(advisor.aiIncludesPathHints());
            EXPECT_TRUE(s.writtenKeys().empty());
        }
    }
}

// A save the key store refuses writes nothing and puts the view model back as it was, so the window
// never acts on a provider the settings file does not hold; the sheet keeps the choice for another try.
TEST(AISettingsSheet, ARefusedSaveLeavesTheWindowOnTheStoredSettings) {
    SettingsSheet s(AIProviderKind::ollama);
    s.model->advisor().setIsAISettingsPresented(true);
    s.services.settings->clearWrites();
    s.services.credentials->failWith(-25308);
    s.choose(AIProviderKind::anthropic);
    s.field("keyField")->setText(QStringLiteral("sk-ant"));
    s.button("saveButton")->click();
    const AdvisorModel& advisor = s.model->advisor();
    EXPECT_EQ(advisor.aiErrorMessage(), KeychainError::status(-25308).description());
    EXPECT_TRUE(advisor.isAISettingsPresented());
    EXPECT_TRUE(s.writtenKeys().empty());
    EXPECT_EQ(advisor.aiProvider(), AIProviderKind::ollama);
    EXPECT_EQ(advisor.aiProviderStatus(), "Ollama · lokal");
    EXPECT_EQ(advisor.aiModel(), "gemma3");
    EXPECT_EQ(s.sheet->draft().aiProvider(), AIProviderKind::anthropic);
    EXPECT_TRUE(s.shows("warningLine"));
    EXPECT_EQ(s.field("keyField")->text(), QStringLiteral("sk-ant"));
}

TEST(AISettingsSheet, StepperMovesByHundredsWithinItsBoundsAndTheSwitchTurnsTheNote) {
    struct Case {
        std::int64_t start;
        bool up;
        std::int64_t after;
        bool downEnabled, upEnabled; // after the step
    };
    const std::vector<Case> cases = {
        {700, true, 800, true, true},   {700, false, 600, true, true},    {1150, true, 1200, true, false},
        {250, false, 200, false, true}, {5000, false, 1200, true, false}, {1200, false, 1100, true, true},
    };
    SettingsSheet s(AIProviderKind::ollama);
    // Each case opens the sheet over the advisor's value; the step goes to the sheet's draft.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        s.model->advisor().setAIMaximumOutputTokens(c.start);
        s.open();
        s.button(c.up ? "tokensUp" : "tokensDown")->click();
        EXPECT_EQ(s.sheet->draft().aiMaximumOutputTokens(), c.after);
        EXPECT_EQ(s.model->advisor().aiMaximumOutputTokens(), c.start);
        EXPECT_EQ(s.button("tokensDown")->isEnabled(), c.downEnabled);
        EXPECT_EQ(s.button("tokensUp")->isEnabled(), c.upEnabled);
    }
    s.model->advisor().setAIMaximumOutputTokens(5000);
    s.open();
    EXPECT_FALSE(s.button("tokensUp")->isEnabled());
    EXPECT_TRUE(s.button("tokensDown")->isEnabled());
    s.model->advisor().setAIMaximumOutputTokens(700);
    s.open();
    const auto* stepper = s.child<QWidget>("tokenStepper");
    std::vector<std::string> texts;
    for (const QLabel* label : stepper->findChildren<QLabel*>()) texts.push_back(label->text().toStdString());
    EXPECT_EQ(texts, std::vector<std::string>{"Maximale Ausgabe: 700 Token"});

    const std::string off = s.text("privacyNote");
    s.button("pathHintsSwitch")->click();
    EXPECT_TRUE(s.sheet->draft().aiIncludesPathHints());
    EXPECT_FALSE(s.model->advisor().aiIncludesPathHints());
    EXPECT_EQ(s.text("privacyNote"), "Der Provider erhält bis zu 20 Elementnamen mit Pfadhinweisen. Dateiinhalte und "
                                     "der vollständige Baum bleiben lokal.");
    EXPECT_NE(off, s.text("privacyNote"));
    EXPECT_TRUE(s.writtenKeys().empty());
}

TEST(AISettingsSheet, BlankKeyKeepsTheStoredOneAndARefusingStoreWritesNothing) {
    SettingsSheet s(AIProviderKind::openAI);
    s.services.credentials->saveAPIKey("sk-alt", AIProviderKind::openAI);
    s.model->advisor().setIsAISettingsPresented(true);
    s.services.settings->clearWrites();

    s.field("keyField")->setText(QStringLiteral("   "));
    s.button("saveButton")->click();
    EXPECT_EQ(s.writtenKeys(), kSavedKeys);
    EXPECT_EQ(s.services.credentials->apiKey(AIProviderKind::openAI), "sk-alt");
    EXPECT_FALSE(s.model->advisor().isAISettingsPresented());

    s.model->advisor().setIsAISettingsPresented(true);
    s.services.settings->clearWrites();
    s.services.credentials->failWith(-25308);
    s.field("keyField")->setText(QStringLiteral("sk-neu"));
    s.button("saveButton")->click();
    EXPECT_TRUE(s.shows("warningLine"));
    EXPECT_EQ(s.model->advisor().aiErrorMessage(), KeychainError::status(-25308).description());
    EXPECT_TRUE(s.model->advisor().isAISettingsPresented());
    EXPECT_TRUE(s.writtenKeys().empty());
    EXPECT_EQ(s.dismissed, 0);
}

std::string readWholeText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Every Qt message, for the length of a test.
std::vector<std::string>* g_messages = nullptr;
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (g_messages) g_messages->push_back(message.toStdString());
}

// Standard error into a file, for the length of a scope.
class StderrCapture {
public:
    explicit StderrCapture(const std::string& path) {
        std::fflush(stderr);
        m_saved = ::dup(2);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StderrCapture() {
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
    }

private:
    int m_saved = -1;
};

TEST(AISettingsSheet, TheTypedKeyReachesOnlyTheKeyStore) {
    const QString secret = QStringLiteral("  sk-test-SECRET42\n");
    quorvane::test::TempTree tree;
    const std::string settingsFile = tree.path("quorvane.conf");
    const std::string errors = tree.path("stderr.txt");
    std::vector<std::string> messages;
    {
        test::WorkspaceFixture services;
        services.settings->setText("ai.provider", "openai");
        WorkspaceServices wired = services.services();
        auto fileSettings = std::make_shared<QSettingsStore>(settingsFile);
        wired.settings = fileSettings;
        fileSettings->setText("ai.provider", "openai");
        WorkspaceViewModel model(wired);
        model.advisor().setIsAISettingsPresented(true);

        g_messages = &messages;
        const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
        {
            const StderrCapture capture(errors);
            auto sheet = std::make_unique<AISettingsSheet>(model.advisor(), [] {});
            sheet->show();
            auto* key = sheet->findChild<QLineEdit*>(QStringLiteral("keyField"));
            ASSERT_TRUE(key);
            EXPECT_EQ(key->echoMode(), QLineEdit::Password);
            EXPECT_TRUE(
                key->inputMethodHints().testFlags(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText));
            EXPECT_EQ(key->contextMenuPolicy(), Qt::NoContextMenu);

            QApplication::clipboard()->setText(QStringLiteral("vorher"), QClipboard::Clipboard);
            key->setFocus();
            key->insert(secret);
            key->selectAll();
            key->copy();
            QTest::keyClick(key, Qt::Key_C, Qt::ControlModifier);
            EXPECT_EQ(key->text(), secret);
            for (const QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection})
                EXPECT_FALSE(QApplication::clipboard()->text(mode).contains(QStringLiteral("SECRET42")));
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(key);
            ASSERT_TRUE(accessible);
            for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Value, QAccessible::Description})
                EXPECT_FALSE(accessible->text(kind).contains(QStringLiteral("SECRET42"))) << int(kind);

            sheet->findChild<QAbstractButton*>(QStringLiteral("saveButton"))->click();
            EXPECT_FALSE(model.advisor().isAISettingsPresented());
            EXPECT_EQ(services.credentials->apiKey(AIProviderKind::openAI), "sk-test-SECRET42");
            EXPECT_TRUE(model.advisor().aiHasStoredKey());
            sheet.reset();

            // Reopened, the field starts empty and the key stays unshown.
            sheet = std::make_unique<AISettingsSheet>(model.advisor(), [] {});
            key = sheet->findChild<QLineEdit*>(QStringLiteral("keyField"));
            EXPECT_TRUE(key->text().isEmpty());
            EXPECT_EQ(key->accessibleName().toStdString(), "Schlüssel gespeichert · leer lassen zum Behalten");
            for (const QLabel* label : sheet->findChildren<QLabel*>())
                EXPECT_FALSE(label->text().contains(QStringLiteral("SECRET42")));
        }
        qInstallMessageHandler(previous);
        g_messages = nullptr;
        fileSettings->sync();
    }
    for (const std::string& message : messages) EXPECT_EQ(message.find("SECRET42"), std::string::npos) << message;
    EXPECT_EQ(readWholeText(errors).find("SECRET42"), std::string::npos);
    const std::string stored = readWholeText(settingsFile);
    EXPECT_NE(stored.find("openai"), std::string::npos) << "the settings were written";
    EXPECT_EQ(stored.find("SECRET42"), std::string::npos);
}

TEST(AISettingsSheet, NoSettingsWriteCarriesTheKey) {
    SettingsSheet s(AIProviderKind::anthropic);
    s.field("keyField")->setText(QStringLiteral("sk-ant-SECRET42"));
    s.button("saveButton")->click();
    ASSERT_EQ(s.services.credentials->apiKey(AIProviderKind::anthropic), "sk-ant-SECRET42");
    ASSERT_FALSE(s.writtenKeys().empty());
    for (const auto& write : s.services.settings->writes())
        EXPECT_EQ(write.value.value_or("").find("SECRET42"), std::string::npos) << write.key;
}

TEST(AISettingsSheet, AProviderSwitchClearsATypedKey) {
    SettingsSheet s(AIProviderKind::openAI);
    s.field("keyField")->setText(QStringLiteral("sk-openai-key"));
    s.choose(AIProviderKind::anthropic);
    EXPECT_TRUE(s.field("keyField")->text().isEmpty());
    s.button("saveButton")->click();
    EXPECT_FALSE(s.services.credentials->apiKey(AIProviderKind::anthropic));
    EXPECT_FALSE(s.services.credentials->apiKey(AIProviderKind::openAI));

    // Also through a local provider and back: nothing typed survives the way.
    s.field("keyField")->setText(QStringLiteral("sk-ant-key"));
    s.choose(AIProviderKind::ollama);
    s.choose(AIProviderKind::anthropic);
    EXPECT_TRUE(s.field("keyField")->text().isEmpty());
}

TEST(AISettingsSheet, RemovingTheKeySwitchesTheRowsAndAFailedRemovalKeepsThem) {
    SettingsSheet s;
    s.services.credentials->saveAPIKey("sk-alt", AIProviderKind::openAI);
    s.services.settings->setFlag("ai.hasStoredKey.openai", true);
    s.choose(AIProviderKind::openAI);
    EXPECT_EQ(s.keyTitle(), "Schlüssel gespeichert · leer lassen zum Behalten");
    EXPECT_EQ(s.text("keyStatus"), "Im Schlüsselbund dieses Macs gespeichert");
    ASSERT_TRUE(s.shows("removeKeyButton"));

    s.services.credentials->failWith(-25308);
    s.button("removeKeyButton")->click();
    EXPECT_TRUE(s.shows("warningLine"));
    EXPECT_TRUE(s.sheet->draft().aiHasStoredKey());
    EXPECT_TRUE(s.shows("removeKeyButton"));
    // The key of a provider chosen only in the sheet: the view model stays on its own provider.
    EXPECT_EQ(s.model->advisor().aiProvider(), AIProviderKind::disabled);

    s.services.credentials->failWith(std::nullopt);
    s.button("removeKeyButton")->click();
    EXPECT_EQ(s.model->advisor().aiProvider(), AIProviderKind::disabled);
    EXPECT_FALSE(s.services.credentials->apiKey(AIProviderKind::openAI));
    EXPECT_EQ(s.text("keyStatus"), "Kein Schlüssel gespeichert");
    EXPECT_EQ(s.keyTitle(), "API-Schlüssel");
    EXPECT_FALSE(s.shows("removeKeyButton"));
    EXPECT_EQ(s.services.settings->flag("ai.hasStoredKey.openai"), false);
}

TEST(AISettingsSheet, InItsDialogReturnSubmitsNothingAndTheDialogFollowsTheHeight) {
    test::WorkspaceFixture services;
    auto model = services.make();
    QWidget window;
    window.resize(900, 700);
    window.show();
    SheetRouter router(*model, &window);
    registerStandardSheets(router);

    model->advisor().setIsAISettingsPresented(true);
    QDialog* dialog = router.currentSheet();
    ASSERT_TRUE(dialog);
    ASSERT_EQ(router.currentKind(), SheetContent::aiSettings);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->size(), QSize(590, 350));
    for (const QPushButton* button : dialog->findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }

    auto* picker = dialog->findChild<QComboBox*>(QStringLiteral("providerPicker"));
    picker->setCurrentIndex(int(AIProviderKind::openAI));
    emit picker->activated(int(AIProviderKind::openAI));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->size(), QSize(590, 530));

    services.settings->clearWrites();
    for (const char* name : {"keyField", "modelField", "addressField"}) {
        auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Enter);
    }
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(model->advisor().isAISettingsPresented());
    EXPECT_TRUE(services.settings->writes().empty());

    dialog->findChild<QAbstractButton*>(QStringLiteral("closeButton"))->click();
    EXPECT_FALSE(model->advisor().isAISettingsPresented());
    EXPECT_FALSE(router.currentSheet());
}

TEST(AISettingsSheet, SwitchedOffTheDialogShrinksAndTheOldFailureGoes) {
    test::WorkspaceFixture services;
    services.settings->setText("ai.provider", "openai");
    auto model = services.make();
    model->advisor().setAIErrorMessage("Kein API-Schlüssel hinterlegt.");
    QWidget window;
    window.resize(900, 700);
    window.show();
    SheetRouter router(*model, &window);
    registerStandardSheets(router);

    model->advisor().setIsAISettingsPresented(true);
    QDialog* dialog = router.currentSheet();
    ASSERT_TRUE(dialog);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->size(), QSize(590, 530));
    auto* warning = dialog->findChild<QWidget*>(QStringLiteral("warningLine"));
    ASSERT_TRUE(warning);
    EXPECT_TRUE(warning->isVisibleTo(dialog));

    auto* picker = dialog->findChild<QComboBox*>(QStringLiteral("providerPicker"));
    picker->setCurrentIndex(int(AIProviderKind::disabled));
    emit picker->activated(int(AIProviderKind::disabled));
    QCoreApplication::processEvents();
    // The dialog itself shrinks with the sheet: no band of the taller form is left below it.
    EXPECT_EQ(dialog->size(), QSize(590, 350));
    auto* sheet = dialog->findChild<QWidget*>(QStringLiteral("aiSettingsSheet"));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->geometry(), dialog->rect());
    EXPECT_FALSE(warning->isVisibleTo(dialog));
}

} // namespace
} // namespace quorvane::app
