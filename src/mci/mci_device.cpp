#include "mci_device.h"
// placeholder: the command interpreter is being written
