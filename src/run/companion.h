// The saver run: start the product's companion program and wait for it to end.
#pragma once

void runCompanion();
