#include "ui/home/Tembra3Dashboard.h"

Tembra3Dashboard::Tembra3Dashboard()
{
    setComponentID("page.home");
    addChildComponent(viduduVozor);
}

void Tembra3Dashboard::resized()
{
    if (!viduduVozor.isOnDesktop())
        viduduVozor.setBounds(getLocalBounds());
}

void Tembra3Dashboard::setVectorWorkspace(bool shown)
{
    getProperties().set("vectorWorkspace", shown);
}

bool Tembra3Dashboard::isVectorWorkspace() const
{
    return static_cast<bool>(getProperties().getWithDefault("vectorWorkspace", false));
}

void Tembra3Dashboard::openViduduVozor()
{
    if (isVectorWorkspace())
        return;
    if (!viduduVozor.isOnDesktop())
        viduduVozor.setBounds(getLocalBounds());
    viduduVozor.open();
}
