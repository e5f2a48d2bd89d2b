// How the editor window's own buttons present themselves to assistive technology (screen
// readers, on-screen keyboards, voice control over AT-SPI):
//  MenuButton, TabButton  page tabs, the current one selected; their "Press" action switches
//                         the screen as a click does
//  MenuToolButton         a button with a menu; "Press" opens the menu, which is listed as the
//                         button's child so that its entries can be found and triggered
// The widgets install the factory themselves when they are made.
#pragma once

namespace mvapp {

// Registers the interfaces above with Qt's accessibility (once per process; later calls do
// nothing).
void installAccessibleControls();

}  // namespace mvapp
