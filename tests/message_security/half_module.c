/* An encryption module that lacks its second routine. */
int wyn__encrypt_message(void) { return 0; }
