// Hands the account screens the interface's dialogs, pages and art.
#pragma once

void UiAcctServicesInstall(); // at start-up, before the first login frame
