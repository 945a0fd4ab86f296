#pragma once

// Registers the SSH and RDP session kinds; the first call does it, later ones do nothing.
void registerBuiltInSessionKinds();
