#pragma once
// What the palette's banners, layers, AI conversation and web engine
// control ask of the model ("panelActions" in the QML context). Each
// invokable forwards one click to one operation of the palette model; the
// views decide nothing, and arguments that arrive from QML (positions in the
// lists the views were given, link addresses) are checked here.
//
// Main thread only. The model must outlive this object.

#include <QObject>
#include <QString>

namespace tavrin {

class PaletteModel;

class PanelActions : public QObject {
    Q_OBJECT

public:
    explicit PanelActions(PaletteModel& model, QObject* parent = nullptr);

    // The actions menu and the file details card. `action` is a ResultAction as a number.
    Q_INVOKABLE void performResultAction(int action);
    Q_INVOKABLE void closeActions();
    Q_INVOKABLE void closeFileDetails();
    Q_INVOKABLE void openFileDetailsTarget();
    Q_INVOKABLE void openFileDetailsTargetWithApplication();

    // The banners.
    Q_INVOKABLE void searchOriginalLocalText();
    Q_INVOKABLE void openAccessibilitySettings();
    Q_INVOKABLE void requestCloudUnderstanding();
    Q_INVOKABLE void stopCloudUnderstanding();
    // `kind` is "execute", "original", "close" or "stop".
    Q_INVOKABLE void intentPlanControl(const QString& kind);
    Q_INVOKABLE void retryBookmarkReading();
    Q_INVOKABLE void openBookmarkSettings();

    // The AI conversation and the confirmation of AI context. `action` is
    // an AIContextAction as a number.
    Q_INVOKABLE void chooseAIContextFile();
    Q_INVOKABLE void openAISettings();
    Q_INVOKABLE void copyLatestAIAnswer();
    Q_INVOKABLE void openLink(const QString& url);
    Q_INVOKABLE void cancelPendingAIContext();
    Q_INVOKABLE void confirmPendingAIContext(int action);
    Q_INVOKABLE void configureAIForPendingContext();

    // The web engine control.
    Q_INVOKABLE void chooseWebEngine(const QString& id);
    Q_INVOKABLE void manageCustomWebEngines();

private:
    PaletteModel& model_;
};

}  // namespace tavrin
