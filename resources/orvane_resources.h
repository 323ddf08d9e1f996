#pragma once
// Registers the compiled-in resources (":/EULA.txt", ":/logo/...", ":/svg/...").
// Safe to call any number of times from any thread; only the first call registers.

void orvaneInitResources();
