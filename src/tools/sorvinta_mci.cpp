#include "mci_device.h"
int main() { return 0; }
