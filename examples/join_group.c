/* Joins a group, votes a state value through, and leaves.
 *
 *     cc join_group.c -ldqslib_r -o join_group
 */
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <pe_gs.h>

/* Set by on_approved once the leave has gone through; it ends the loop in main. */
static int done;

/* Returns only on success, so the code after a call need not handle failure. */
static void check(pe_gs_rc_t rc, const char* what) {
    if (rc == PE_GS_OK) return;
    fprintf(stderr, "%s failed with code %u\n", what, (unsigned)rc);
    exit(EXIT_FAILURE);
}

static void propose_state(pe_gs_token_t token, const char* state) {
    /* The length excludes the terminating null: "ready" is passed as 5 bytes. The state is
       therefore printed later by its length, not as a C string. */
    const pe_gs_proposal_info_t change = {
        ._gs_state_change_request = {.gs_num_phases = PE_GS_N_PHASE, .gs_new_state = {(int32_t)strlen(state), state}}};
    check(pe_gs_change_state_value(token, &change), "proposing a state");
}

static void leave(pe_gs_token_t token) {
    const pe_gs_proposal_info_t request = {._gs_leave_request = {.gs_num_phases = PE_GS_1_PHASE}};
    check(pe_gs_leave(token, &request), "leaving");
}

/* Every provider is asked about every proposal, its own included. */
static void on_phase(const pe_gs_n_phase_notification_t* phase) {
    printf("voting to approve %s\n", pe_gs_get_protocol_name(phase->gs_protocol_type));
    /* Answers for the provider named in the notification, so no token has to be shared with main. */
    check(pe_gs_vote(phase->gs_provider_token, PE_GS_VOTE_APPROVE, NULL, NULL, PE_GS_NULL_VOTE), "voting");
}

/* As the group's only provider, this program takes each outcome for that of its own last proposal. */
static void on_approved(const pe_gs_approved_notification_t* outcome) {
    const pe_gs_state_value_t* state = outcome->gs_proposal->gs_current_state_value;
    /* Each approval starts the next step: the join proposes a state, the state change asks to
       leave, and the leave sets done. One request follows one outcome, so two are never under way
       at once. */
    if (outcome->gs_protocol_type == PE_GS_JOIN) {
        puts("joined the group");
        propose_state(outcome->gs_provider_token, "ready");
    } else if (outcome->gs_protocol_type == PE_GS_STATE_VALUE_CHANGE) {
        /* The group may have no state value, hence the test. The precision taken by %.*s must be
           an int, hence the cast. */
        if (state) printf("the group's state is \"%.*s\"\n", (int)state->gs_length, state->gs_state);
        leave(outcome->gs_provider_token);
    } else if (outcome->gs_protocol_type == PE_GS_LEAVE) {
        puts("left the group");
        done = 1;
    }
}

static void on_rejected(const pe_gs_rejected_notification_t* outcome) {
    /* A rejection carries no error code of its own here, so a fixed one makes check print the
       protocol's name and exit. */
    check(PE_GS_NOT_OK, pe_gs_get_protocol_name(outcome->gs_protocol_type));
}

static void on_announcement(const pe_gs_announcement_notification_t* news) {
    /* The summary code is a set of bits, so it is tested with & instead of being compared. */
    if (news->gs_summary_code & PE_GS_GROUP_SERVICES_HAS_DIED_HORRIBLY) fputs("the daemon has gone\n", stderr);
}

/* A request returns once it is sent; if the daemon refuses it, that comes here. */
static void on_refusal(const pe_gs_delayed_error_notification_t* refusal) {
    check(refusal->gs_delayed_return_code, pe_gs_get_protocol_name(refusal->gs_protocol_type));
}

int main(void) {
    const pe_gs_responsiveness_t unchecked = {.gs_responsiveness_type = PE_GS_NO_RESPONSIVENESS};
    struct pollfd connection = {.events = POLLIN};
    /* Fills in connection.fd, which the loop below polls. The handler for refusals is given here
       for the whole connection, while the group's own callbacks come with the join request. */
    check(pe_gs_setup(PE_GS_INTERFACE_VERSION, PE_GS_SETUP_ARGS, &connection.fd, PE_GS_SOCKET_NO_SIGNAL, &unchecked,
                      NULL, NULL, on_refusal, NULL),
          "connecting");

    /* sizeof may name the variable inside its own initializer, because it needs only the type. */
    const pe_gs_group_attributes_t attributes = {.gs_version = 1,
                                                 .gs_sizeof_group_attributes = sizeof attributes,
                                                 .gs_num_phases = PE_GS_N_PHASE,
                                                 .gs_group_default_vote = PE_GS_VOTE_REJECT,
                                                 .gs_group_name = "example"};
    const pe_gs_proposal_info_t join = {._gs_join_request = {.gs_group_attributes = &attributes,
                                                             .gs_provider_instance = 1,
                                                             .gs_n_phase_protocol_callback = on_phase,
                                                             .gs_protocol_approved_callback = on_approved,
                                                             .gs_protocol_rejected_callback = on_rejected,
                                                             .gs_announcement_callback = on_announcement}};
    pe_gs_token_t token;
    /* Success means only that the request is on its way. The outcome reaches on_approved or
       on_rejected through the dispatching below, so this call must come before the loop. */
    check(pe_gs_join(&token, &join), "joining");

    while (!done) {
        /* The timeout of -1 waits as long as it takes for something to arrive. The dispatch then
           need not block: it handles what is there and returns, so that done is tested again. */
        poll(&connection, 1, -1);
        check(pe_gs_dispatch(PE_GS_NON_BLOCKING), "dispatching");
    }
    /* Reached only after the leave was approved, so the program no longer belongs to the group
       when it quits. */
    pe_gs_quit();
    return EXIT_SUCCESS;
}
