#pragma once
// A plain window in the place of the palette until the palette window lands:
// a query field bound to the model's query and a line for notices. Titled
// "岚衡" (localised). Esc hides it. Main thread only.

#include "app/PanelControlling.h"

#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QLineEdit;

namespace tavrin {

class AppLocalization;

class StandInPanel final : public QWidget, public PanelControlling {
    Q_OBJECT
public:
    explicit StandInPanel(AppLocalization& localization);

    void show(SearchMode mode) override;
    void hide() override;
    bool isVisible() const override { return QWidget::isVisible(); }
    void bringToFront() override;
    void orderOutForCapture() override { QWidget::hide(); }

    void showNotice(const std::string& text);
    std::function<void(const std::string&)> onQueryChange;
    std::function<void()> onDismiss;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    AppLocalization& localization_;
    QLineEdit* query_;
    QLabel* notice_;
};

}  // namespace tavrin
