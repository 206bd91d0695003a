# The card's tests drive it through the control's card link.
set(VARN_TEST_USES_CORE ON)
