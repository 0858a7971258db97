#pragma once

#include <QDialog>

#include <cstdint>

class QSpinBox;

/** "Go to segment": asks for a segment of a level of count × count, starting at (x, y). */
class TGoToDialog : public QDialog {
    Q_OBJECT

public:
    TGoToDialog(std::uint32_t count, std::uint32_t x, std::uint32_t y, QWidget *parent = nullptr);

    std::uint32_t X() const;
    std::uint32_t Y() const;

    QSpinBox *SpinX;
    QSpinBox *SpinY;
};
