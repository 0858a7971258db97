/*
 * Builds a modal form with two spin boxes, both held to the level's segments; after the dialog is
 * accepted the caller reads the choice through X() and Y().
 */
#include "GoToDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>

TGoToDialog::TGoToDialog(std::uint32_t count, std::uint32_t x, std::uint32_t y, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Go to segment"));
    setModal(true);

    auto spinBox = [this, count](const char *name, std::uint32_t value) {
        auto *box = new QSpinBox(this);
        box->setObjectName(QLatin1String(name));
        // The name's last letter: "SpinX" is read out as "X".
        box->setAccessibleName(QLatin1String(name).right(1));
        // The range goes before the value: a new box stops at 99, so a start of 150 would be cut
        // to 99. count must be at least 1.
        box->setRange(0, int(count - 1));
        box->setValue(int(value));
        return box;
    };
    SpinX = spinBox("SpinX", x);
    SpinY = spinBox("SpinY", y);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("&X (from the left):"), SpinX);
    form->addRow(QStringLiteral("&Y (from the bottom):"), SpinY);
    form->addRow(buttons);
    setFixedSize(sizeHint());
    SpinX->selectAll();
}

std::uint32_t TGoToDialog::X() const
{
    return std::uint32_t(SpinX->value());
}

std::uint32_t TGoToDialog::Y() const
{
    return std::uint32_t(SpinY->value());
}
