// Hands the account and character screens the interface's dialogs, pages and art.
#pragma once

void UiAcctServicesInstall();  // at start-up, before the first login frame
void UiDlgServicesInstall();   // at start-up, before the options dialog first opens
void UiCharServicesInstall();  // at start-up, before the first select screen
void UiStoreServicesInstall(); // at start-up, before the store first opens
